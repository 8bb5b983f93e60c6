# How a DOS program is compiled: 16-bit real-mode code from the host's g++.
set(DOS_CXX_FLAGS
  -m16 -march=i386 -std=c++20 -ffreestanding -fno-exceptions -fno-rtti -fno-pic
  -fno-asynchronous-unwind-tables -fno-stack-protector -fno-threadsafe-statics
  -Os -Wall -Wextra)
