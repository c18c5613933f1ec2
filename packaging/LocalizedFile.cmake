# cmake -DTEMPLATE=<in> -DOUTPUT=<out> -DLANGUAGE_DIR=<assets/i18n> -DAPP_ID=... -DPACKAGE_VERSION=...
#       -DRELEASE_DATE=... -P LocalizedFile.cmake
#
# Fills the launcher entry's or the AppStream metadata's template with texts of the program's language
# tables, English first, then every other language under its locale name: the desktop shows them in
# the user's language as the program does.

cmake_minimum_required(VERSION 3.25)

file(GLOB tables ${LANGUAGE_DIR}/*.json)
list(SORT tables)

# The locale name the desktop files use for a table's language tag.
function(locale_of tag result)
  if(tag STREQUAL "zh-Hans")
    set(${result} zh_CN PARENT_SCOPE)
  elseif(tag STREQUAL "zh-Hant")
    set(${result} zh_TW PARENT_SCOPE)
  else()
    set(${result} ${tag} PARENT_SCOPE)
  endif()
endfunction()

# The text as the file's format writes it: XML, or a value of a desktop entry.
function(escaped xml text result)
  if(xml)
    string(REPLACE "&" "&amp;" text "${text}")
    string(REPLACE "<" "&lt;" text "${text}")
    string(REPLACE ">" "&gt;" text "${text}")
  else()
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\n" "\\n" text "${text}")
    string(REPLACE "\t" "\\t" text "${text}")
  endif()
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

# localized(<variable> <format> <key>...): for every table, <format> with @LANG@ and @TEXT@ filled in,
# one per line, English first and without a language; a format that starts with "<" is XML.
function(localized variable format)
  string(REGEX MATCH "^ *<" xml "${format}")
  set(lines "")
  foreach(table ${tables})
    get_filename_component(tag ${table} NAME_WE)
    file(READ ${table} json)
    string(JSON text GET "${json}" ${ARGN})
    escaped("${xml}" "${text}" text)
    set(attribute "")
    if(NOT tag STREQUAL "en")
      locale_of(${tag} locale)
      if(xml)
        set(attribute " xml:lang=\"${locale}\"")
      else()
        set(attribute "[${locale}]")
      endif()
    endif()
    string(REPLACE "@LANG@" "${attribute}" line "${format}")
    string(REPLACE "@TEXT@" "${text}" line "${line}")
    if(tag STREQUAL "en")
      set(lines "${line}\n${lines}")
    else()
      string(APPEND lines "${line}\n")
    endif()
  endforeach()
  string(REGEX REPLACE "\n$" "" lines "${lines}")
  set(${variable} "${lines}" PARENT_SCOPE)
endfunction()

localized(LAUNCHER_COMMENT "Comment@LANG@=@TEXT@" welcome title)
localized(SUMMARY "  <summary@LANG@>@TEXT@</summary>" welcome title)
localized(DESCRIPTION_INTRO "    <p@LANG@>@TEXT@</p>" about description)
localized(DESCRIPTION_WATCH "      <li@LANG@>@TEXT@</li>" welcome features watchLive text)
localized(DESCRIPTION_PAIR "      <li@LANG@>@TEXT@</li>" welcome features pairOnce text)
localized(DESCRIPTION_CAPTURES "      <li@LANG@>@TEXT@</li>" welcome features photosVideos text)
localized(CAPTION_WEBCAM "      <caption@LANG@>@TEXT@</caption>" webcamTab nearbyDevices)
localized(CAPTION_DEVICES "      <caption@LANG@>@TEXT@</caption>" welcome features pairOnce title)
localized(CAPTION_RECORDS "      <caption@LANG@>@TEXT@</caption>" welcome features photosVideos title)

configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
