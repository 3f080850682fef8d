/*
 * Tests the statement parser. Each accepted form of a whole-table DELETE must give its table name:
 * keywords in any case, any spacing or none around the star, a bracketed name unwrapped and one
 * trailing semicolon allowed. Any other text must fail with the unsupported-statement code and
 * wording. A very long text must come back shortened in the message.
 */
#include <gtest/gtest.h>

#include "Statement.h"
#include "TestSupport.h"
#include "jet/Error.h"

namespace jet {
namespace {

struct Accepted {
  const char* sql;
  const char* table;
};

class AcceptedStatement : public testing::TestWithParam<Accepted> {};

TEST_P(AcceptedStatement, NamesTheTable) {
  EXPECT_EQ(ParseStatement(GetParam().sql).table, GetParam().table);
}

// The name keeps the case it was written in, brackets let it hold spaces, and non-ASCII names pass
// through as they are.
INSTANTIATE_TEST_SUITE_P(
    Forms, AcceptedStatement,
    testing::Values(Accepted{"DELETE * FROM T_Room", "T_Room"},
                    Accepted{"DELETE FROM T_Room", "T_Room"},
                    Accepted{"delete * from t_room", "t_room"},
                    Accepted{"Delete From T_Room", "T_Room"},
                    Accepted{"  DELETE\t*\nFROM   T_Room  ", "T_Room"},
                    Accepted{"DELETE*FROM T_Room", "T_Room"},
                    Accepted{"DELETE *FROM T_Room", "T_Room"},
                    Accepted{"DELETE * FROM [T_Room]", "T_Room"},
                    Accepted{"DELETE FROM [Room list 2]", "Room list 2"},
                    Accepted{"DELETE FROM[T_Room]", "T_Room"},
                    Accepted{"DELETE * FROM T_Room;", "T_Room"},
                    Accepted{"DELETE * FROM T_Room ; ", "T_Room"},
                    Accepted{"DELETE FROM 房间", "房间"}));

class UnsupportedStatement : public testing::TestWithParam<const char*> {};

TEST_P(UnsupportedStatement, IsRefusedWithItsText) {
  const auto error = test::ErrorOf<Error>([] { ParseStatement(GetParam()); });
  ASSERT_TRUE(error) << "accepted: " << GetParam();
  EXPECT_EQ(error->code(), ErrorCode::kUnsupportedStatement);
  EXPECT_NE(std::string(error->what()).find("unsupported statement"), std::string::npos) << error->what();
}

// Refused here: empty or blank text, other verbs, a WHERE clause, a missing or unclosed bracketed
// name, keywords run together, two statements or two tables, and a doubled semicolon.
INSTANTIATE_TEST_SUITE_P(
    Forms, UnsupportedStatement,
    testing::Values("", "   ", "SELECT * FROM T_Room", "DROP TABLE T_Room",
                    "DELETE * FROM T_Room WHERE RoomNo = 1", "DELETE * FROM", "DELETE FROM []",
                    "DELETE FROM [T_Room", "DELETEFROM T_Room", "DELETE FROMT_Room",
                    "DELETE * FROM T_Room; DELETE * FROM T_Card", "DELETE * FROM T_Room, T_Card",
                    "DELETE ** FROM T_Room", "UPDATE T_Room SET a = 1", "DELETE T_Room",
                    "INSERT INTO T_Room VALUES (1)", "DELETE * FROM T_Room;;"));

TEST(UnsupportedStatement, LongTextIsShortenedInTheMessage) {
  const std::string sql = "SELECT " + std::string(10000, 'x');
  const auto error = test::ErrorOf<Error>([&] { ParseStatement(sql); });
  ASSERT_TRUE(error);
  // Ten thousand characters go in and under 300 come out, so the message quotes only a shortened
  // part of the text.
  EXPECT_LT(std::string(error->what()).size(), 300u);
}

}  // namespace
}  // namespace jet
