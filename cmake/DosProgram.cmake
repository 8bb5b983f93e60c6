# How a DOS program is built: g++ compiles 16-bit real-mode code, ld links it into a flat
# tiny-model image at offset 100h, and mzwrap puts the MZ header in front of it.

set(DOS_CXX_FLAGS
  -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pic
  -fno-asynchronous-unwind-tables -fno-stack-protector -fno-threadsafe-statics
  -fno-jump-tables -ffunction-sections -fdata-sections -mregparm=3 -mrtd -freg-struct-return -mpreferred-stack-boundary=2 -fomit-frame-pointer
  -fno-builtin-printf -Os -g0)
# A sanitizer build instruments the host code only.
if(KELVANE_SANITIZE)
  list(APPEND DOS_CXX_FLAGS -fno-sanitize=all)
endif()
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
  # A DOS library named among SOURCES is linked at that place: the link order decides
  # where each function lands in the image. The files before the first such library are
  # ${name}_objects, each later run of files ${name}_objects2, 3, ...
  set(objects)
  set(chunk)
  set(chunk_targets)
  foreach(item IN LISTS ARG_SOURCES cpu_text ITEMS ${name}_end_of_sources)
    if(TARGET ${item} OR item STREQUAL "${name}_end_of_sources")
      if(chunk)
        list(LENGTH chunk_targets count)
        if(count EQUAL 0)
          set(chunk_target ${name}_objects)
        else()
          math(EXPR number "${count} + 1")
          set(chunk_target ${name}_objects${number})
        endif()
        add_dos_library(${chunk_target} SOURCES ${chunk} INCLUDES ${ARG_INCLUDES})
        list(APPEND chunk_targets ${chunk_target})
        list(APPEND objects $<TARGET_OBJECTS:${chunk_target}>)
        set(chunk)
      endif()
      if(TARGET ${item})
        list(APPEND chunk_targets ${item})
        list(APPEND objects $<TARGET_OBJECTS:${item}>)
      endif()
    else()
      list(APPEND chunk ${item})
    endif()
  endforeach()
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
    DEPENDS ${chunk_targets} ${ARG_LIBRARIES} ${objects} mzwrap ${DOS_LINKER_SCRIPT}
    COMMAND_EXPAND_LISTS
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${exe})
  set_target_properties(${name} PROPERTIES DOS_EXECUTABLE ${exe})
endfunction()
