# Copies resources/ beside the executable (the program folder) on every build, so the
# program and the tests find Images, Sound, Smiles, Language and Dictionary there.
add_custom_target(taq_resources ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TAQ_PROGRAM_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/resources ${TAQ_PROGRAM_DIR}
    COMMENT "Copying resources into the program folder")

# Spelling dictionaries come from Debian's hunspell packages at build time.
foreach(dic ru_RU en_US)
    foreach(ext aff dic)
        if(EXISTS /usr/share/hunspell/${dic}.${ext})
            add_custom_command(TARGET taq_resources POST_BUILD
                COMMAND ${CMAKE_COMMAND} -E make_directory ${TAQ_PROGRAM_DIR}/Dictionary
                COMMAND ${CMAKE_COMMAND} -E copy_if_different /usr/share/hunspell/${dic}.${ext}
                        ${TAQ_PROGRAM_DIR}/Dictionary/${dic}.${ext})
        endif()
    endforeach()
endforeach()

# A free Tahoma with Cyrillic ships with Debian's fonts-wine, outside fontconfig's path.
foreach(font tahoma.ttf tahomabd.ttf)
    if(EXISTS /usr/share/wine/fonts/${font})
        add_custom_command(TARGET taq_resources POST_BUILD
            COMMAND ${CMAKE_COMMAND} -E make_directory ${TAQ_PROGRAM_DIR}/Fonts
            COMMAND ${CMAKE_COMMAND} -E copy_if_different /usr/share/wine/fonts/${font} ${TAQ_PROGRAM_DIR}/Fonts/${font})
    endif()
endforeach()
