# The BIOS 8 x 8 character set (codes 0..127), taken at configure time from a
# PSF1 console font with 8-byte glyphs (Debian package console-data).
set(TORVE_FONT8X8 /usr/share/consolefonts/iso01a-8x8.psf.gz
    CACHE FILEPATH "PSF1 8 x 8 console font for the BIOS character set")
if(NOT EXISTS ${TORVE_FONT8X8})
  message(FATAL_ERROR "${TORVE_FONT8X8} not found: install the console-data package")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TORVE_FONT8X8})

find_program(TORVE_GZIP gzip REQUIRED)
set(psf ${CMAKE_CURRENT_BINARY_DIR}/font8x8.psf)
execute_process(COMMAND ${TORVE_GZIP} -dc ${TORVE_FONT8X8} OUTPUT_FILE ${psf}
                RESULT_VARIABLE rc)
file(SIZE ${psf} psfSize)
file(READ ${psf} psfHeader LIMIT 4 HEX)
if(NOT rc EQUAL 0 OR psfSize LESS 1028 OR NOT psfHeader MATCHES "^3604..08$")
  message(FATAL_ERROR "${TORVE_FONT8X8} is not a PSF1 font of 8 x 8 glyphs")
endif()
file(READ ${psf} glyphs OFFSET 4 LIMIT 1024 HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," glyphs "${glyphs}")
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/font8x8.inc CONTENT "${glyphs}\n")

target_include_directories(platform PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
