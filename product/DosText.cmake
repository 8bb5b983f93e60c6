# cmake -DIN=source -DOUT=target -P DosText.cmake
# Writes a text file with CR LF line ends, ending in a line end; only printable ASCII.
file(READ ${IN} content)
string(REPLACE "\r\n" "\n" content "${content}")
if(content MATCHES "[^\n -~]")
  message(FATAL_ERROR "${IN}: a byte other than printable ASCII or a line end")
endif()
if(NOT content MATCHES "\n$")
  string(APPEND content "\n")
endif()
string(REPLACE "\n" "\r\n" content "${content}")
# Under a temporary name first, so that a failed write leaves no half file behind.
file(WRITE ${OUT}.part "${content}")
file(RENAME ${OUT}.part ${OUT})
