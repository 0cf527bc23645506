# Renders the user's guide: every doc/guide/*.md in name order becomes a page
# of its own (cmark, CommonMark) with the guide's head and a line to the
# contents and its neighbours, and index.html lists the chapters by their
# first heading. The pictures the guide names are taken from the screenshots
# the tests made; one not made yet is left out and reported.
#   cmake -DSOURCE=<doc/guide> -DSCREENSHOTS=<build/screenshots> -DOUT=<guide>
#         -DCMARK=<cmark> -P render_guide.cmake
file(GLOB chapters "${SOURCE}/*.md")
list(SORT chapters)
file(MAKE_DIRECTORY "${OUT}/screenshots")

set(head_top "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n")
set(style "<style>\nbody { font-family: sans-serif; max-width: 60em; margin: 1em auto; padding: 0 1em; line-height: 1.45; }\nimg { max-width: 100%; border: 1px solid #ccc; }\ncode, pre { background: #f4f4f4; }\npre { padding: 0.5em; overflow-x: auto; }\ntable { border-collapse: collapse; }\ntd, th { border: 1px solid #bbb; padding: 0.2em 0.5em; vertical-align: top; }\nnav { margin: 1em 0; padding: 0.3em 0; border-top: 1px solid #ccc; border-bottom: 1px solid #ccc; }\n</style>\n")

# Titles and page names first, for the links between neighbours.
set(names)
set(titles)
foreach(md ${chapters})
    get_filename_component(name "${md}" NAME_WE)
    file(STRINGS "${md}" first REGEX "^# " LIMIT_COUNT 1 ENCODING UTF-8)
    string(REGEX REPLACE "^# +" "" title "${first}")
    if(title STREQUAL "")
        set(title "${name}")
    endif()
    list(APPEND names "${name}")
    list(APPEND titles "${title}")
endforeach()

list(LENGTH names count)
set(missing)
set(contents "")
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last})
    if(count EQUAL 0)
        break()
    endif()
    list(GET names ${i} name)
    list(GET titles ${i} title)
    list(GET chapters ${i} md)
    execute_process(COMMAND "${CMARK}" --to html "${md}" OUTPUT_VARIABLE body
                    RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "cmark failed on ${md}")
    endif()
    set(nav "<nav><a href=\"index.html\">Содержание</a>")
    if(i GREATER 0)
        math(EXPR p "${i} - 1")
        list(GET names ${p} pname)
        list(GET titles ${p} ptitle)
        string(APPEND nav " | Назад: <a href=\"${pname}.html\">${ptitle}</a>")
    endif()
    if(i LESS last)
        math(EXPR n "${i} + 1")
        list(GET names ${n} nname)
        list(GET titles ${n} ntitle)
        string(APPEND nav " | Далее: <a href=\"${nname}.html\">${ntitle}</a>")
    endif()
    string(APPEND nav "</nav>\n")
    file(WRITE "${OUT}/${name}.html.new"
         "${head_top}<title>${title} - tals35xi</title>\n${style}</head>\n<body>\n${nav}${body}${nav}</body>\n</html>\n")
    # Written only when changed, so an unchanged guide leaves the files alone.
    file(COPY_FILE "${OUT}/${name}.html.new" "${OUT}/${name}.html" ONLY_IF_DIFFERENT)
    file(REMOVE "${OUT}/${name}.html.new")
    string(APPEND contents "<li><a href=\"${name}.html\">${title}</a></li>\n")

    # The pictures of the chapter.
    file(STRINGS "${md}" lines REGEX "\\(screenshots/[^)]+\\.png\\)" ENCODING UTF-8)
    foreach(line ${lines})
        string(REGEX MATCHALL "\\(screenshots/[^)]+\\.png\\)" refs "${line}")
        foreach(ref ${refs})
            string(REGEX REPLACE "^\\(screenshots/(.*)\\)$" "\\1" picture "${ref}")
            if(EXISTS "${SCREENSHOTS}/${picture}")
                file(COPY_FILE "${SCREENSHOTS}/${picture}" "${OUT}/screenshots/${picture}"
                     ONLY_IF_DIFFERENT)
            else()
                list(APPEND missing "${picture}")
            endif()
        endforeach()
    endforeach()
endforeach()

file(WRITE "${OUT}/index.html.new"
     "${head_top}<title>Руководство пользователя - tals35xi</title>\n${style}</head>\n<body>\n<h1>Руководство пользователя tals35xi</h1>\n<p>Сервисная программа радиоволновых уровнемеров ТАЛС35xИ.</p>\n<h2>Содержание</h2>\n<ol>\n${contents}</ol>\n</body>\n</html>\n")
file(COPY_FILE "${OUT}/index.html.new" "${OUT}/index.html" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}/index.html.new")
if(missing)
    list(REMOVE_DUPLICATES missing)
    message(STATUS "Guide pictures not made yet (the tests make them): ${missing}")
endif()
