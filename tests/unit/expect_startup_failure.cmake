# Runs PROGRAM (through EMULATOR, if set) with no input and checks that it
# prints the banner and MESSAGE, and nothing else, and exits with status 1.
execute_process(COMMAND ${EMULATOR} ${PROGRAM}
  INPUT_FILE ${CMAKE_CURRENT_LIST_FILE}
  OUTPUT_VARIABLE out
  RESULT_VARIABLE status)
string(REPLACE "\r\n" "\n" out "${out}")
set(expected "opscan - who has channel operator status, server by server\n\n${MESSAGE}\n")
if(NOT status EQUAL 1 OR NOT out STREQUAL expected)
  message(FATAL_ERROR "expected status 1 and [${expected}], got status ${status} and [${out}]")
endif()
