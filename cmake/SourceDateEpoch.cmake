# The time the packages carry, as SOURCE_DATE_EPOCH (seconds since 1970 UTC):
# the time of the last commit in a git checkout of the source, otherwise the
# date of the newest entry of debian/changelog, as Debian takes it. A
# SOURCE_DATE_EPOCH already in the environment wins, as everywhere else.
#
# Included by the project (the links and strips of the Windows build) and by
# cpack (cmake/CPackOptions.cmake.in), so both take the same time.

# telvo_source_date_epoch(<variable> <source directory>)
function(telvo_source_date_epoch out source_dir)
    if("$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
        set(${out} "$ENV{SOURCE_DATE_EPOCH}" PARENT_SCOPE)
        return()
    endif()

    # Only a checkout of this source counts, not a git repository that merely
    # holds an unpacked copy of it somewhere below.
    find_program(TELVO_GIT git)
    if(TELVO_GIT)
        execute_process(COMMAND ${TELVO_GIT} -C ${source_dir} rev-parse --show-toplevel
            RESULT_VARIABLE status OUTPUT_VARIABLE top
            OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(status EQUAL 0)
            get_filename_component(top "${top}" REALPATH)
            get_filename_component(source_real "${source_dir}" REALPATH)
        endif()
        if(status EQUAL 0 AND top STREQUAL source_real)
            execute_process(COMMAND ${TELVO_GIT} -C ${source_dir} log -1 --format=%ct
                RESULT_VARIABLE status OUTPUT_VARIABLE time
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
            if(status EQUAL 0 AND time MATCHES "^[0-9]+$")
                set(${out} ${time} PARENT_SCOPE)
                return()
            endif()
        endif()
    endif()

    # The trailer line of the newest entry: " -- NAME <ADDRESS>  DATE".
    file(STRINGS ${source_dir}/debian/changelog trailer REGEX "^ -- .*>  " LIMIT_COUNT 1)
    if(NOT trailer MATCHES ">  (.+)$")
        message(FATAL_ERROR "debian/changelog has no dated entry to take the packages' time from")
    endif()
    set(date "${CMAKE_MATCH_1}")
    execute_process(COMMAND date -u -d "${date}" +%s
        RESULT_VARIABLE status OUTPUT_VARIABLE time
        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_VARIABLE error)
    if(NOT status EQUAL 0 OR NOT time MATCHES "^[0-9]+$")
        message(FATAL_ERROR "The date of debian/changelog's newest entry, '${date}', "
            "could not be read: ${error}")
    endif()
    set(${out} ${time} PARENT_SCOPE)
endfunction()

# The files whose change means a new last commit, so that the build takes the
# new time: git's record of where HEAD has been.
# telvo_source_date_epoch_depends(<variable> <source directory>)
function(telvo_source_date_epoch_depends out source_dir)
    set(files)
    find_program(TELVO_GIT git)
    if(TELVO_GIT)
        execute_process(COMMAND ${TELVO_GIT} -C ${source_dir} rev-parse --path-format=absolute
                --git-path logs/HEAD
            RESULT_VARIABLE status OUTPUT_VARIABLE log
            OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(status EQUAL 0 AND EXISTS "${log}")
            list(APPEND files "${log}")
        endif()
    endif()
    list(APPEND files ${source_dir}/debian/changelog)
    set(${out} ${files} PARENT_SCOPE)
endfunction()
