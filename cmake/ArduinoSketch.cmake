# Builds Arduino-core firmware for the simulated board with avr-gcc and Debian's arduino-core-avr:
# the core (and Wire) once per board as a static archive, then each sketch linked against it. The
# cross build is a chain of custom commands, so the host build keeps its own compiler and flags.
#
#   tessary_arduino_core(BOARD uno|mega)            -> target tessary_arduino_core_BOARD
#   tessary_arduino_sketch(NAME BOARD SOURCES ...)  -> target NAME, property ELF_FILE and HEX_FILE

find_program(TESSARY_AVR_AR avr-ar)
set(TESSARY_ARDUINO_DIR /usr/share/arduino/hardware/arduino/avr CACHE PATH "Arduino AVR core (arduino-core-avr)")

function(tessary_arduino_board_flags board out_flags)
  if(board STREQUAL "uno")
    set(flags -mmcu=atmega328p -DARDUINO_AVR_UNO -I${TESSARY_ARDUINO_DIR}/variants/standard)
  elseif(board STREQUAL "mega")
    set(flags -mmcu=atmega2560 -DARDUINO_AVR_MEGA2560 -I${TESSARY_ARDUINO_DIR}/variants/mega)
  else()
    message(FATAL_ERROR "unknown Arduino board ${board}")
  endif()
  # avr-gcc 5.4 hides DECIMAL_DIG from C++, which the core's WString.cpp needs.
  list(APPEND flags -DF_CPU=16000000L -DARDUINO=10819 -DARDUINO_ARCH_AVR -DDECIMAL_DIG=__DECIMAL_DIG__ -Os
       -ffunction-sections -fdata-sections -I${TESSARY_ARDUINO_DIR}/cores/arduino
       -I${TESSARY_ARDUINO_DIR}/libraries/Wire/src -I${TESSARY_ARDUINO_DIR}/libraries/Wire/src/utility)
  set(${out_flags} ${flags} PARENT_SCOPE)
endfunction()

# One object from one source: C, C++ (C++11, as the Arduino tools use) or assembler.
function(tessary_avr_object source object flags)
  get_filename_component(ext ${source} LAST_EXT)
  if(ext STREQUAL ".cpp")
    set(lang_flags -x c++ -std=gnu++11 -fno-exceptions -fno-threadsafe-statics)
  elseif(ext STREQUAL ".S")
    set(lang_flags -x assembler-with-cpp)
  else()
    set(lang_flags -x c -std=gnu11)
  endif()
  add_custom_command(OUTPUT ${object}
    COMMAND ${TESSARY_AVR_GCC} ${flags} ${lang_flags} -w -c ${source} -o ${object}
    DEPENDS ${source}
    VERBATIM)
endfunction()

function(tessary_arduino_core board)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/arduino-core-${board})
  file(MAKE_DIRECTORY ${dir})
  set(archive ${dir}/libcore.a)
  tessary_arduino_board_flags(${board} flags)
  file(GLOB sources ${TESSARY_ARDUINO_DIR}/cores/arduino/*.c ${TESSARY_ARDUINO_DIR}/cores/arduino/*.cpp
       ${TESSARY_ARDUINO_DIR}/cores/arduino/*.S ${TESSARY_ARDUINO_DIR}/libraries/Wire/src/*.cpp
       ${TESSARY_ARDUINO_DIR}/libraries/Wire/src/utility/*.c)
  set(objects)
  foreach(source IN LISTS sources)
    get_filename_component(name ${source} NAME)
    set(object ${dir}/${name}.o)
    tessary_avr_object(${source} ${object} "${flags}")
    list(APPEND objects ${object})
  endforeach()
  add_custom_command(OUTPUT ${archive}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${archive}
    COMMAND ${TESSARY_AVR_AR} rcs ${archive} ${objects}
    DEPENDS ${objects}
    COMMENT "Building the Arduino core for ${board} (avr-gcc)"
    VERBATIM)
  # One target builds the archive, so sketches built in parallel do not build it twice.
  add_custom_target(tessary_arduino_core_${board} DEPENDS ${archive})
  set(TESSARY_ARDUINO_CORE_${board} ${archive} PARENT_SCOPE)
endfunction()

function(tessary_arduino_sketch name board)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${name})
  file(MAKE_DIRECTORY ${dir})
  tessary_arduino_board_flags(${board} flags)
  set(objects)
  foreach(source IN LISTS ARGN)
    get_filename_component(source ${source} ABSOLUTE)
    get_filename_component(stem ${source} NAME)
    set(object ${dir}/${stem}.o)
    tessary_avr_object(${source} ${object} "${flags}")
    list(APPEND objects ${object})
  endforeach()
  set(elf ${CMAKE_CURRENT_BINARY_DIR}/${name}.elf)
  set(hex ${CMAKE_CURRENT_BINARY_DIR}/${name}.hex)
  set(core ${TESSARY_ARDUINO_CORE_${board}})
  list(GET flags 0 mcu)
  # The core's main() and interrupt vectors come from the archive: link it whole-section-collected.
  add_custom_command(OUTPUT ${elf} ${hex}
    COMMAND ${TESSARY_AVR_GCC} ${mcu} -Os -Wl,--gc-sections -o ${elf} ${objects} ${core} -lm
    COMMAND ${TESSARY_AVR_OBJCOPY} -O ihex -R .eeprom ${elf} ${hex}
    DEPENDS ${objects} ${core}
    COMMENT "Linking the test firmware ${name}"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${elf} ${hex})
  add_dependencies(${name} tessary_arduino_core_${board})
  set_target_properties(${name} PROPERTIES ELF_FILE ${elf} HEX_FILE ${hex})
endfunction()
