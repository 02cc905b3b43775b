# Script mode: writes OUTPUT, a C++ source holding the bytes of INPUT as SYMBOL.
set(size 0)
if(EXISTS "${INPUT}")
  file(SIZE "${INPUT}" size)
endif()
if(size LESS MIN_SIZE)
  set(size 0)
endif()
if(size EQUAL 0)
  set(body "0")
else()
  file(READ "${INPUT}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
  # Break the one long line every 32 bytes so editors and compilers stay comfortable.
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" body "${body}")
endif()
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT}; do not edit.\n#include <cstddef>\n"
"extern const unsigned char ${SYMBOL}[];\nextern const std::size_t ${SYMBOL}Size;\n"
"alignas(16) const unsigned char ${SYMBOL}[] = {\n${body}\n};\n"
"const std::size_t ${SYMBOL}Size = ${size};\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
