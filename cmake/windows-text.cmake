# Copies a text file for Windows, as Notepad shows it right on every version: lines ending in
# CR LF (older Notepads show a file of bare LFs as one line), and with BOM=ON a UTF-8 byte-order
# mark first (without one, a Notepad before Windows 10 reads the bytes in the ANSI code page,
# which garbles Japanese):
#   cmake -DINPUT=<text> -DOUTPUT=<copy> [-DBOM=ON] -P windows-text.cmake
cmake_minimum_required(VERSION 3.25)
file(READ "${INPUT}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
if(BOM)
  string(ASCII 239 187 191 byte_order_mark)
  string(PREPEND text "${byte_order_mark}")
endif()
file(WRITE "${OUTPUT}.new" "${text}")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
