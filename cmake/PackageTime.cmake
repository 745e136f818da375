# SPDX-License-Identifier: MIT
# Read by cpack before it builds the package: the time stamp of everything
# in it. A SOURCE_DATE_EPOCH given in the environment is kept; otherwise it
# is the time of the last commit when the source tree is a git checkout of
# its own, else the fixed PARCOURT_PACKAGE_TIME. So two builds of one commit
# give the same package, wherever and whenever they are made.
if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  return()
endif()
set(parcourt_time ${CPACK_PARCOURT_PACKAGE_TIME})
find_program(parcourt_git git)
if(parcourt_git)
  execute_process(COMMAND ${parcourt_git} -C ${CPACK_PARCOURT_SOURCE_DIR} rev-parse --show-toplevel
                  OUTPUT_VARIABLE parcourt_top OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE parcourt_status ERROR_QUIET)
  # A source tree unpacked inside another checkout is not one of its own.
  if(parcourt_status EQUAL 0 AND parcourt_top)
    file(REAL_PATH "${parcourt_top}" parcourt_top)
    file(REAL_PATH "${CPACK_PARCOURT_SOURCE_DIR}" parcourt_source)
    if(parcourt_top STREQUAL parcourt_source)
      execute_process(COMMAND ${parcourt_git} -C ${CPACK_PARCOURT_SOURCE_DIR} log -1 --format=%ct
                      OUTPUT_VARIABLE parcourt_commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
                      RESULT_VARIABLE parcourt_status ERROR_QUIET)
      if(parcourt_status EQUAL 0 AND parcourt_commit_time MATCHES "^[0-9]+$")
        set(parcourt_time ${parcourt_commit_time})
      endif()
    endif()
  endif()
endif()
set(ENV{SOURCE_DATE_EPOCH} ${parcourt_time})
