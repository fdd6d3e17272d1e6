# The dependencies point one way: include/ <- src/engine <- src/module and
# plugins <- tools. The engine includes nothing of the exported layer, and a
# stage includes nothing of the frame, the scheduler or the engine that run it.
# Run as: cmake -DSOURCE_DIR=... -P CheckLayers.cmake
set(stages tape_delay stutter dropout sample_hold noise_crackle drive_tone)
set(violations "")

function(check_includes files forbidden what)
  foreach(file IN LISTS files)
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      if(line MATCHES "${forbidden}")
        file(RELATIVE_PATH name "${SOURCE_DIR}" "${file}")
        set(violations "${violations}\n  ${name}: ${line} (${what})")
      endif()
    endforeach()
  endforeach()
  set(violations "${violations}" PARENT_SCOPE)
endfunction()

file(GLOB engine_files "${SOURCE_DIR}/src/engine/*.h" "${SOURCE_DIR}/src/engine/*.cpp")
check_includes("${engine_files}" "\"(module|plugins|tools)/" "the engine knows nothing of the layers above it")

set(stage_files "")
foreach(stage IN LISTS stages)
  list(APPEND stage_files "${SOURCE_DIR}/src/engine/${stage}.h" "${SOURCE_DIR}/src/engine/${stage}.cpp")
endforeach()
check_includes("${stage_files}" "\"engine/(frame|chunks|engine)\\.h\"" "a stage knows nothing of what runs it")

file(GLOB_RECURSE module_files "${SOURCE_DIR}/src/module/*.h" "${SOURCE_DIR}/src/module/*.cpp")
file(GLOB_RECURSE plugin_files "${SOURCE_DIR}/plugins/*.h" "${SOURCE_DIR}/plugins/*.cpp")
check_includes("${module_files}" "\"(plugins|tools)/" "the exported layer sits on the engine alone")
check_includes("${plugin_files}" "\"(module|tools)/" "a plugin sits on the engine alone")

if(violations)
  message(FATAL_ERROR "includes against the layering:${violations}")
endif()
