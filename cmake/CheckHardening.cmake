# Reads the defences of cmake/Hardening.cmake back from one built file and
# fails on any that is missing.
#   ELF: cmake -DFILE=... -DREADELF=... -DNM=... -DOBJDUMP=... -DFORTIFY=ON|OFF
#        -DFORTIFY_VARIADIC=ON|OFF -DCET=OFF|CODE|MARKED -P CheckHardening.cmake
#   PE:  cmake -DFILE=... -DOBJDUMP=... -DPE=ON -P CheckHardening.cmake
set(missing "")
function(run out)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed: ${error}")
  endif()
  set(${out} "${output}" PARENT_SCOPE)
endfunction()
# What the text in the variable named must (or must not) match, and what it
# means that it does not.
function(expect variable regex what)
  if(NOT "${${variable}}" MATCHES "${regex}")
    set(missing ${missing} "${what}" PARENT_SCOPE)
  endif()
endfunction()
function(expect_no variable regex what)
  if("${${variable}}" MATCHES "${regex}")
    set(missing ${missing} "${what}" PARENT_SCOPE)
  endif()
endfunction()

if(PE)
  # objdump names each flag that is set on a line of its own below the word.
  run(header ${OBJDUMP} -p ${FILE})
  string(REGEX MATCH "DllCharacteristics[^\n]*\n(\t+[A-Z_]+\n)*" characteristics "${header}")
  foreach(flag DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT)
    expect(characteristics "\t${flag}\n" "DllCharacteristics ${flag}")
  endforeach()
else()
  run(dynamic ${READELF} -dW ${FILE})
  run(segments ${READELF} -lW ${FILE})
  run(imports ${NM} -D --undefined-only ${FILE})
  expect(dynamic "\\(FLAGS\\)[^\n]*BIND_NOW" "BIND_NOW in FLAGS")
  expect(dynamic "\\(FLAGS_1\\)[^\n]* NOW" "NOW in FLAGS_1")
  expect(segments "\n +GNU_RELRO " "a GNU_RELRO segment")
  string(REGEX MATCH "\n +GNU_STACK( +0x[0-9a-f]+)+ +([RWE ]+) 0x" stack "${segments}")
  set(stack_flags "${CMAKE_MATCH_2}")
  expect(stack "GNU_STACK" "a GNU_STACK segment")
  expect_no(stack_flags "E" "a GNU_STACK that is not executable")
  # A program (it names its interpreter) is loaded at a random address too.
  if(segments MATCHES "\n +INTERP ")
    expect(dynamic "\\(FLAGS_1\\)[^\n]* PIE" "PIE in FLAGS_1")
  endif()
  # Every function with an array or an address-taken local checks its canary.
  expect(imports " __stack_chk_fail(@|\n)" "__stack_chk_fail")

  if(FORTIFY)
    # A copy or a string call is checked only where its buffer's size is
    # known, so a file may rightly keep plain memcpy; but at level 2 every
    # call of these formatting functions goes to its checked form, so a file
    # that formats text imports only those. (vsnprintf is not among them: the
    # C++ library's std::to_string takes its address, which FORTIFY leaves.
    # The variadic ones are among them where the compiler lets glibc pass
    # their arguments on: Hardening.cmake asks.)
    set(formatters vprintf vfprintf vsprintf vdprintf)
    if(FORTIFY_VARIADIC)
      list(APPEND formatters printf fprintf sprintf snprintf dprintf)
    endif()
    foreach(name IN LISTS formatters)
      expect_no(imports " ${name}(@|\n)" "__${name}_chk in place of ${name}")
    endforeach()
  endif()

  if(CET STREQUAL "MARKED")
    run(notes ${READELF} -nW ${FILE})
    expect(notes "x86 feature: [^\n]*IBT" "the x86 feature IBT")
    expect(notes "x86 feature: [^\n]*SHSTK" "the x86 feature SHSTK")
  elseif(CET STREQUAL "CODE")
    # Without the marks, the code itself: every function the file defines
    # for others to call begins with a landing pad, but for the C library's
    # start files' own (Hardening.cmake says why those are not marked).
    run(symbols ${READELF} -sW ${FILE})
    run(code ${OBJDUMP} -d --no-show-raw-insn ${FILE})
    # By address, as aliases (a constructor's C1 and C2) share one piece of code.
    string(REGEX MATCHALL "[0-9a-f]+ +[0-9]+ FUNC +(GLOBAL|WEAK) +[A-Z]+ +[0-9]+ [^\n]+" functions "${symbols}")
    foreach(function IN LISTS functions)
      string(REGEX MATCH "^([0-9a-f]+) .* ([^ ]+)$" parts "${function}")
      set(address ${CMAKE_MATCH_1})
      set(name ${CMAKE_MATCH_2})
      if(name MATCHES "^(_init|_fini|_start)$")
        continue()
      endif()
      string(FIND "${code}" "\n${address} <" at)
      if(at LESS 0)
        list(APPEND missing "the code of ${name}")
        continue()
      endif()
      string(SUBSTRING "${code}" ${at} 400 start)
      expect(start "^\n[^\n]*>:\n[^\n]*endbr64" "endbr64 at ${name}")
    endforeach()
  endif()
endif()

if(missing)
  list(JOIN missing "\n  " missing)
  message(FATAL_ERROR "${FILE} lacks:\n  ${missing}")
endif()
message(STATUS "${FILE}: hardened")
