# Installs the build into a fresh prefix and checks that the render tool
# arrives with its module, man page and bash completion, and that the
# installed tool loads the installed module.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DLIBDIR=... -P check_install.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
foreach(file
    bin/quorvanelith-render
    ${LIBDIR}/libquorvanelith.so
    share/man/man1/quorvanelith-render.1
    share/bash-completion/completions/quorvanelith-render)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
execute_process(COMMAND ${PREFIX}/bin/quorvanelith-render --version
  RESULT_VARIABLE status OUTPUT_VARIABLE version ERROR_VARIABLE error)
if(NOT status EQUAL 0 OR NOT version MATCHES "module: ${PREFIX}/${LIBDIR}/libquorvanelith.so")
  message(FATAL_ERROR "the installed tool does not load the installed module:\n${version}${error}")
endif()
file(REMOVE_RECURSE ${PREFIX})
