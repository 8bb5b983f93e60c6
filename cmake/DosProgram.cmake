# How a DOS program is built: g++ compiles 16-bit real-mode code, ld links it into a flat
# tiny-model image at offset 100h, and mzwrap puts the MZ header in front of it.

set(DOS_CXX_FLAGS
  -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pic
  -fno-asynchronous-unwind-tables -fno-stack-protector -fno-threadsafe-statics
  -fno-jump-tables -ffunction-sections -fdata-sections -mregparm=3 -mrtd -freg-struct-return -mpreferred-stack-boundary=2 -fomit-frame-pointer
  -fno-builtin-printf -Os -g0 -Wall -Wextra)
set(DOS_ASM_FLAGS -m16 -march=i386)
set(DOS_LINKER_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/dos.ld)

# add_dos_library(name SOURCES ...): objects compiled for DOS, linked into DOS programs.
function(add_dos_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;INCLUDES" ${ARGN})
  add_library(${name} OBJECT ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:${DOS_CXX_FLAGS}> $<$<COMPILE_LANGUAGE:ASM>:${DOS_ASM_FLAGS}>)
  target_compile_definitions(${name} PRIVATE KELVANE_DOS=1)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${ARG_INCLUDES})
endfunction()

# add_dos_program(name OUTPUT file.EXE SOURCES ... LIBRARIES dos-libraries...
#                 STACK bytes [MIN_EXTRA paragraphs|auto] [MAX_EXTRA paragraphs]
#                 [MAX_TOTAL bytes] [MIN_HEAP bytes] [MAX_HEAP bytes] [NAME shipped-name])
# The program's entry point is ProgramMain(). MIN_EXTRA defaults to what BSS and stack
# need; MAX_TOTAL caps all the memory DOS gives the program, prefix included. NAME (default:
# OUTPUT) is the file name users run it by, shown by the start-up code on a processor
# older than the 80386.
function(add_dos_program name)
  cmake_parse_arguments(ARG "" "OUTPUT;STACK;MIN_EXTRA;MAX_EXTRA;MAX_TOTAL;MIN_HEAP;MAX_HEAP;NAME"
                        "SOURCES;LIBRARIES;INCLUDES" ${ARGN})
  if(NOT ARG_OUTPUT)
    set(ARG_OUTPUT ${name}.EXE)
  endif()
  if(NOT ARG_NAME)
    set(ARG_NAME ${ARG_OUTPUT})
  endif()
  if(NOT ARG_STACK)
    set(ARG_STACK 2048)
  endif()
  set(cpu_text ${CMAKE_CURRENT_BINARY_DIR}/${name}_cpu.S)
  file(CONFIGURE OUTPUT ${cpu_text} @ONLY CONTENT
"# Shown by Start.S (DOS function 09h) on a processor older than the 80386.
        .section .rodata.cpu, \"a\"
        .globl  CpuTooOldText
CpuTooOldText:
        .ascii  \"@ARG_NAME@ needs an 80386 or later processor\\r\\n$\"
        .section .note.GNU-stack, \"\", @progbits
")
  add_dos_library(${name}_objects SOURCES ${ARG_SOURCES} ${cpu_text} INCLUDES ${ARG_INCLUDES})
  set(objects $<TARGET_OBJECTS:${name}_objects>)
  foreach(lib ${ARG_LIBRARIES})
    list(APPEND objects $<TARGET_OBJECTS:${lib}>)
  endforeach()
  set(wrap_args --stack ${ARG_STACK})
  # Each memory option goes to mzwrap as --min-extra, --max-heap, ...
  foreach(option MIN_EXTRA MAX_EXTRA MAX_TOTAL MAX_HEAP MIN_HEAP)
    if(DEFINED ARG_${option})
      string(TOLOWER ${option} flag)
      string(REPLACE "_" "-" flag ${flag})
      list(APPEND wrap_args --${flag} ${ARG_${option}})
    endif()
  endforeach()
  set(elf ${CMAKE_CURRENT_BINARY_DIR}/${name}.elf)
  set(exe ${CMAKE_CURRENT_BINARY_DIR}/${ARG_OUTPUT})
  add_custom_command(
    OUTPUT ${exe} ${elf}
    COMMAND ld -m elf_i386 -nostdlib --gc-sections --no-warn-rwx-segments -T ${DOS_LINKER_SCRIPT}
            -Map ${CMAKE_CURRENT_BINARY_DIR}/${name}.map -o ${elf} ${objects}
    COMMAND mzwrap ${elf} ${exe} --name ${ARG_OUTPUT} ${wrap_args}
    DEPENDS ${name}_objects ${ARG_LIBRARIES} ${objects} mzwrap ${DOS_LINKER_SCRIPT}
    COMMAND_EXPAND_LISTS
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${exe})
  set_target_properties(${name} PROPERTIES DOS_EXECUTABLE ${exe})
endfunction()
