# The user's guide against the program: every picture a chapter names was made
# by the tests (build/screenshots) and reached the rendered guide, every
# chapter has its page, and every chapter a window names for F1 exists.
#   cmake -DSOURCE_DIR=<source> -DBUILD_DIR=<build> -DCMARK=<cmark> -P guide_check.cmake
execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE=${SOURCE_DIR}/doc/guide
                        -DSCREENSHOTS=${BUILD_DIR}/screenshots -DOUT=${BUILD_DIR}/guide
                        -DCMARK=${CMARK} -P ${SOURCE_DIR}/doc/render_guide.cmake
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "rendering the guide failed")
endif()

set(faults)
file(GLOB chapters "${SOURCE_DIR}/doc/guide/*.md")
if(NOT chapters)
    list(APPEND faults "no chapters in doc/guide")
endif()
foreach(md ${chapters})
    get_filename_component(name "${md}" NAME_WE)
    if(NOT name MATCHES "^[0-9][0-9]-[a-z0-9-]+$")
        list(APPEND faults "${name}.md: chapter files are named NN-name.md")
    endif()
    if(NOT EXISTS "${BUILD_DIR}/guide/${name}.html")
        list(APPEND faults "${name}.md has no page")
    endif()
    file(STRINGS "${md}" lines REGEX "\\(screenshots/[^)]+\\)" ENCODING UTF-8)
    foreach(line ${lines})
        string(REGEX MATCHALL "\\(screenshots/[^)]+\\)" refs "${line}")
        foreach(ref ${refs})
            string(REGEX REPLACE "^\\(screenshots/(.*)\\)$" "\\1" picture "${ref}")
            if(NOT EXISTS "${BUILD_DIR}/screenshots/${picture}")
                list(APPEND faults "${name}.md names ${picture}, which no test made")
            elseif(NOT EXISTS "${BUILD_DIR}/guide/screenshots/${picture}")
                list(APPEND faults "${picture} did not reach the rendered guide")
            endif()
        endforeach()
    endforeach()
endforeach()

# The chapters the windows name for F1.
file(GLOB_RECURSE sources "${SOURCE_DIR}/ui/*.cpp")
foreach(source ${sources})
    file(STRINGS "${source}" lines REGEX "SetHelpChapter\\(" ENCODING UTF-8)
    foreach(line ${lines})
        if(line MATCHES "SetHelpChapter\\([^,]+, *QStringLiteral\\(\"([^\"#]+)")
            set(chapter "${CMAKE_MATCH_1}")
            if(NOT EXISTS "${SOURCE_DIR}/doc/guide/${chapter}.md")
                file(RELATIVE_PATH rel "${SOURCE_DIR}" "${source}")
                list(APPEND faults "${rel} names the chapter ${chapter}, which the guide lacks")
            endif()
        endif()
    endforeach()
endforeach()

if(faults)
    list(REMOVE_DUPLICATES faults)
    string(REPLACE ";" "\n" text "${faults}")
    message(FATAL_ERROR "${text}")
endif()
