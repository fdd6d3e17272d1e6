# Installs the build, with its own prefix, into a DESTDIR of the check's own
# and checks that the render tool arrives with its module (by its soname),
# compressed man page and bash completion, and that the installed tool loads
# the installed module.
#   cmake -DBUILD_DIR=... -DROOT=... -DPREFIX=... -DLIBDIR=... -DSONAME=... -P check_install.cmake
file(REMOVE_RECURSE ${ROOT})
set(ENV{DESTDIR} ${ROOT})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
set(installed ${ROOT}${PREFIX})
foreach(file
    bin/quorvanelith-render
    ${LIBDIR}/${SONAME}
    share/man/man1/quorvanelith-render.1.gz
    share/bash-completion/completions/quorvanelith-render)
  if(NOT EXISTS ${installed}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
execute_process(COMMAND ${installed}/bin/quorvanelith-render --version
  RESULT_VARIABLE status OUTPUT_VARIABLE version ERROR_VARIABLE error)
if(NOT status EQUAL 0 OR NOT version MATCHES "module: ${installed}/${LIBDIR}/${SONAME}\n")
  message(FATAL_ERROR "the installed tool does not load the installed module:\n${version}${error}")
endif()
file(REMOVE_RECURSE ${ROOT})
