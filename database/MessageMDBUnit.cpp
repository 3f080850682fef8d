#include "MessageMDBUnit.h"

#include <exception>

#include "ado/ConnectionString.h"
#include "com/ComObj.h"
#include "rtl/SysUtils.h"
#include "vcl/Application.h"

TMessageMDB* MessageMDB = nullptr;

TMessageMDB::TMessageMDB()
    : Connection(std::make_unique<ado::TADOConnection>()),
      Query(std::make_unique<ado::TADOQuery>()) {
  Query->SetConnection(Connection.get());
}

bool TMessageMDB::ClearRoomTable() {
  try {
    Query->Close();
    Query->SQL = "DELETE * FROM T_Room";
    Connection->Execute(Query->SQL);
    return true;
  } catch (const std::exception& error) {
    // The box names Client.mdb as the user knows it; support finds the whole
    // path and the detail on standard error and in the debug output.
    const auto* detailed = dynamic_cast<const rtl::Exception*>(&error);
    if (detailed != nullptr && !detailed->Detail().empty()) {
      rtl::ReportToSupport((vcl::Application ? vcl::Application->Title() : std::string("Tarvex")) + ": " +
                           detailed->Detail());
    }
    vcl::ShowMessage(error.what());
    return false;
  }
}

namespace MessageMDBUnit {

// The path is quoted where a character in it would otherwise end the value or
// start another key: a folder named "x;Data Source=..." must not choose the file.
std::string ConnectionStringFor(const std::string& databasePath) {
  return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + ado::ConnectionString::QuoteValue(databasePath) +
         " ;Persist Security Info=False;Jet OLEDB:Database Password=";
}

void Initialization(const std::string& applicationDirectory) {
  com::CoInitializeEx(nullptr, com::COINIT_APARTMENTTHREADED);
  MessageMDB = new TMessageMDB();
  MessageMDB->DatabasePath = applicationDirectory + kFileName;
  MessageMDB->Connection->ConnectionString = ConnectionStringFor(MessageMDB->DatabasePath);
  MessageMDB->Connection->Open("", "");
}

void Finalization() {
  delete MessageMDB;
  MessageMDB = nullptr;
  com::CoUninitialize();
}

}  // namespace MessageMDBUnit
