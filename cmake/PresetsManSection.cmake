# Writes OUTPUT, a help2man include file with the FACTORY PRESETS section of
# the render tool's man page, from the name and character lines of every
# *.preset file in PRESET_DIR, sorted by file name as --presets lists them.
#   cmake -DPRESET_DIR=... -DOUTPUT=... -P PresetsManSection.cmake
file(GLOB presets ${PRESET_DIR}/*.preset)
list(SORT presets)

set(section "[FACTORY PRESETS]
Built into the tool and taken by name with
.BR \\-\\-preset ;
the files are in
.I presets/
of the source tree. The values a preset gives override the defaults; a
parameter it leaves out keeps its default.
")
foreach(preset IN LISTS presets)
  file(STRINGS ${preset} name REGEX "^# name: " LIMIT_COUNT 1)
  file(STRINGS ${preset} character REGEX "^# character: " LIMIT_COUNT 1)
  string(REGEX REPLACE "^# name: *" "" name "${name}")
  string(REGEX REPLACE "^# character: *" "" character "${character}")
  # A minus sign in roff is \-; a plain - may print as a hyphen.
  string(REPLACE "-" "\\-" character "${character}")
  string(APPEND section ".TP\n.B ${name}\n${character}\n")
endforeach()
file(CONFIGURE OUTPUT ${OUTPUT} CONTENT "${section}" @ONLY)
