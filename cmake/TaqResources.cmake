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

# A free Tahoma with Cyrillic ships with Debian's fonts-wine, outside fontconfig's path. Only
# the regular face: the package's bold face has regular-weight strokes on bold spacing, so bold
# text would not look bold; without it the text engine emboldens the regular face itself.
if(EXISTS /usr/share/wine/fonts/tahoma.ttf)
    add_custom_command(TARGET taq_resources POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E make_directory ${TAQ_PROGRAM_DIR}/Fonts
        COMMAND ${CMAKE_COMMAND} -E copy_if_different /usr/share/wine/fonts/tahoma.ttf ${TAQ_PROGRAM_DIR}/Fonts/tahoma.ttf
        COMMAND ${CMAKE_COMMAND} -E rm -f ${TAQ_PROGRAM_DIR}/Fonts/tahomabd.ttf)
endif()
