# Configures the project in a scratch directory and checks when the program gets automation:
#   cmake -DSOURCE_DIR=<repo> -DWORK_DIR=<scratch> -P automation_flag_test.cmake
file(REMOVE_RECURSE "${WORK_DIR}")

function(configure name expect_success)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK_DIR}/${name}" -G Ninja
            -DTAVRIN_BUILD_TESTS=OFF ${ARGN}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(expect_success AND NOT status EQUAL 0)
    message(FATAL_ERROR "${name} ${ARGN}: configure failed:\n${output}")
  elseif(NOT expect_success AND status EQUAL 0)
    message(FATAL_ERROR "${name} ${ARGN}: configure succeeded but must fail")
  endif()
  set(configure_output "${output}" PARENT_SCOPE)
endfunction()

# Whether the shell is compiled to accept --automation.
function(expect_automation name expected)
  file(READ "${WORK_DIR}/${name}/build.ninja" ninja)
  string(FIND "${ninja}" "-DTAVRIN_AUTOMATION=1" found)
  if(expected AND found EQUAL -1)
    message(FATAL_ERROR "${name}: automation expected but not built in")
  elseif(NOT expected AND NOT found EQUAL -1)
    message(FATAL_ERROR "${name}: automation built in although this configure did not ask for it")
  endif()
endfunction()

configure(release FALSE -DCMAKE_BUILD_TYPE=Release -DTAVRIN_AUTOMATION=ON)
if(NOT configure_output MATCHES "TAVRIN_AUTOMATION=ON is for test builds")
  message(FATAL_ERROR "release: no reason given for the refusal:\n${configure_output}")
endif()
configure(min-size FALSE -DCMAKE_BUILD_TYPE=MinSizeRel -DTAVRIN_AUTOMATION=ON)

configure(reused TRUE -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRIN_AUTOMATION=ON)
expect_automation(reused TRUE)
configure(reused TRUE -DCMAKE_BUILD_TYPE=RelWithDebInfo)
expect_automation(reused FALSE)
if(NOT configure_output MATCHES "TAVRIN_AUTOMATION was not given")
  message(FATAL_ERROR "reused: automation was dropped without saying so:\n${configure_output}")
endif()
# A directory refused as Release with automation does not keep the flag either.
configure(reused FALSE -DCMAKE_BUILD_TYPE=Release -DTAVRIN_AUTOMATION=ON)
configure(reused TRUE -DCMAKE_BUILD_TYPE=Release)
expect_automation(reused FALSE)

file(REMOVE_RECURSE "${WORK_DIR}")
