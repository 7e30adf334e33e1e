# Run by cpack before and after it packs (CPACK_PRE_BUILD_SCRIPTS and
# CPACK_POST_BUILD_SCRIPTS), so that the packages do not depend on the file
# system of the build folder. The zip and the installer hold their files in
# sorted order. Left to themselves, both take the order in which the file
# system lists a folder, which differs from one file system to the next (ext4
# orders by a hash seeded per file system, tmpfs by creation), so the same
# commit would pack different bytes in another build folder.

# The staged files, relative to the staging folder, in byte order.
file(GLOB_RECURSE telvo_staged RELATIVE "${CPACK_TEMPORARY_DIRECTORY}"
    "${CPACK_TEMPORARY_DIRECTORY}/*")
list(SORT telvo_staged)

if(CPACK_GENERATOR STREQUAL "NSIS" AND NOT DEFINED CPACK_PACKAGE_FILES)
    # Before packing: the installer's File commands, one per file, in place
    # of CPack's "File /r", which lets makensis list the folders itself.
    set(telvo_commands "")
    set(telvo_folder "")
    foreach(file ${telvo_staged})
        get_filename_component(folder "${file}" DIRECTORY)
        if(NOT folder STREQUAL telvo_folder OR telvo_commands STREQUAL "")
            string(REPLACE "/" "\\" out "$INSTDIR/${folder}")
            string(REGEX REPLACE "\\\\$" "" out "${out}")
            string(APPEND telvo_commands "  SetOutPath \"${out}\"\n")
            set(telvo_folder "${folder}")
        endif()
        string(APPEND telvo_commands "  File \"${CPACK_TEMPORARY_DIRECTORY}/${file}\"\n")
    endforeach()
    # The shortcuts made after this start in the program's folder.
    string(APPEND telvo_commands "  SetOutPath \"$INSTDIR\"")
    set(CPACK_NSIS_FULL_INSTALL "${telvo_commands}")

    # The uninstaller's list, in the same order: the files, then the
    # folders, the deepest first.
    set(telvo_delete "")
    set(telvo_folders "")
    foreach(file ${telvo_staged})
        string(REPLACE "/" "\\" name "${file}")
        string(APPEND telvo_delete "  Delete \"$INSTDIR\\${name}\"\n")
        get_filename_component(folder "${file}" DIRECTORY)
        while(folder)
            list(APPEND telvo_folders "${folder}")
            get_filename_component(folder "${folder}" DIRECTORY)
        endwhile()
    endforeach()
    list(REMOVE_DUPLICATES telvo_folders)
    list(SORT telvo_folders)
    list(REVERSE telvo_folders)
    set(telvo_rmdir "")
    foreach(folder ${telvo_folders})
        string(REPLACE "/" "\\" name "${folder}")
        string(APPEND telvo_rmdir "  RMDir \"$INSTDIR\\${name}\"\n")
    endforeach()
    set(CPACK_NSIS_DELETE_FILES "${telvo_delete}")
    set(CPACK_NSIS_DELETE_DIRECTORIES "${telvo_rmdir}")
elseif(CPACK_GENERATOR STREQUAL "ZIP" AND DEFINED CPACK_PACKAGE_FILES)
    # After packing: the zip again, from the same staged files in sorted
    # order. Every time in it (modified, accessed, changed) is the packages'
    # time, SOURCE_DATE_EPOCH, which CPackOptions.cmake sets, as it sets TZ to
    # UTC for the entries' local times.
    get_filename_component(telvo_top "${CPACK_TEMPORARY_DIRECTORY}" NAME)
    set(telvo_list "${CPACK_TOPLEVEL_DIRECTORY}/zip-files.txt")
    list(TRANSFORM telvo_staged PREPEND "${telvo_top}/")
    list(JOIN telvo_staged "\n" telvo_lines)
    file(WRITE "${telvo_list}" "${telvo_lines}\n")
    foreach(zip ${CPACK_PACKAGE_FILES})
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E tar cf "${zip}" --format=zip
                "--files-from=${telvo_list}"
            WORKING_DIRECTORY "${CPACK_TOPLEVEL_DIRECTORY}"
            COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
endif()
