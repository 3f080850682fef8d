# cmake -DMO=catalogue.mo -DOUT=Catalogue.cpp -DNAME=kCatalogueZhCn -P MakeCatalogue.cmake
# Writes the bytes msgfmt made as a C++ array, so the catalogue is part of the
# program.
file(READ "${MO}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n  " bytes "${bytes}")
file(WRITE "${OUT}.tmp"
  "// Made by the build from the catalogue; do not edit.\n"
  "#include <cstddef>\n"
  "namespace sys {\n"
  "extern const unsigned char ${NAME}[];\n"
  "extern const std::size_t ${NAME}Size;\n"
  "const unsigned char ${NAME}[] = {\n  ${bytes}0};\n"
  "const std::size_t ${NAME}Size = ${size};\n"
  "}  // namespace sys\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
