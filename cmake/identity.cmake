# The version a tree builds as, read from the tree itself: tags need not
# travel with a clone. A release is named by project(VERSION) alone, and only
# when CHANGELOG.md's top section is that version, dated, with nothing under
# [Unreleased]. Any other tree is a development build of that version, named
# with SemVer pre-release and build metadata: the commit's date (UTC) and
# hash, as in 1.1.0-dev+20270104.gec4154f. The commit comes from
# cmake/commit.txt, which `git archive` fills in (export-subst in
# .gitattributes), so that a tarball names itself the same without git; in a
# clone, from git.
#
#   include(cmake/identity.cmake)
#   lettrimo_identity(SOURCE_DIR BASE_VERSION)
# sets, in the caller's scope:
#   LETTRIMO_VERSION    1.1.0, or 1.1.0-dev+20270104.gec4154f
#   LETTRIMO_RELEASE    TRUE for a release, FALSE for a development build
#   LETTRIMO_DATE       the release's date, or the commit's (YYYY-MM-DD)
#   LETTRIMO_EPOCH      midnight (UTC) of the release's date, or the commit's time
#   LETTRIMO_GIT_FILES  what git changes when HEAD moves (empty outside git)
#   LETTRIMO_ERROR      why the tree names no version (empty when it does)
#
#   cmake -DSOURCE=DIR -P cmake/identity.cmake
# prints "VERSION RELEASE DATE EPOCH" (RELEASE: release or dev), or
# "error: WHY", taking the base version from DIR/CMakeLists.txt;
# scripts/release names its files so.

# Formats seconds since 1970 (UTC) as string(TIMESTAMP) does.
function(lettrimo_format_epoch out epoch format)
  set(saved "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
  string(TIMESTAMP text "${format}" UTC)
  set(ENV{SOURCE_DATE_EPOCH} "${saved}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Midnight (UTC) of YYYY-MM-DD, in seconds since 1970 (the proleptic
# Gregorian calendar's day count, shifted to start in March).
function(lettrimo_epoch_of_date out date)
  if(NOT date MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "not a date: ${date}")
  endif()
  set(y "${CMAKE_MATCH_1}")
  set(m "${CMAKE_MATCH_2}")
  set(d "${CMAKE_MATCH_3}")
  # Leading zeros would read as octal.
  string(REGEX REPLACE "^0" "" m "${m}")
  string(REGEX REPLACE "^0" "" d "${d}")
  if(m LESS_EQUAL 2)
    math(EXPR y "${y} - 1")
    math(EXPR m "${m} + 9")
  else()
    math(EXPR m "${m} - 3")
  endif()
  math(EXPR days "365 * ${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + (153 * ${m} + 2) / 5 + ${d} - 1 - 719468")
  math(EXPR seconds "${days} * 86400")
  lettrimo_format_epoch(check ${seconds} "%Y-%m-%d")
  if(NOT check STREQUAL date)
    message(FATAL_ERROR "not a date: ${date}")
  endif()
  set(${out} ${seconds} PARENT_SCOPE)
endfunction()

# CHANGELOG.md's state: whether anything stands under [Unreleased], and the
# top version section's version and date.
function(lettrimo_changelog_top source unreleased_out version_out date_out)
  file(READ "${source}/CHANGELOG.md" text)
  set(unreleased FALSE)
  string(FIND "${text}" "\n## [Unreleased]\n" at)
  if(NOT at EQUAL -1)
    string(SUBSTRING "${text}" ${at} -1 rest)
    string(LENGTH "\n## [Unreleased]\n" skip)
    string(SUBSTRING "${rest}" ${skip} -1 rest)
    # Up to the next section, or to the link definitions.
    string(REGEX REPLACE "\n## .*" "" rest "\n${rest}")
    string(REGEX REPLACE "\n\\[[^]\n]+\\]: [^\n]*" "" rest "${rest}")
    if(rest MATCHES "[^ \t\n]")
      set(unreleased TRUE)
    endif()
  endif()
  set(version "")
  set(date "")
  if(text MATCHES "\n## \\[([0-9][^]\n]*)\\]([^\n]*)\n")
    set(version "${CMAKE_MATCH_1}")
    if(CMAKE_MATCH_2 MATCHES "^ - ([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])$")
      set(date "${CMAKE_MATCH_1}")
    endif()
  endif()
  set(${unreleased_out} ${unreleased} PARENT_SCOPE)
  set(${version_out} "${version}" PARENT_SCOPE)
  set(${date_out} "${date}" PARENT_SCOPE)
endfunction()

function(lettrimo_identity source base)
  set(LETTRIMO_ERROR "" PARENT_SCOPE)
  lettrimo_changelog_top("${source}" unreleased top top_date)
  if(NOT unreleased AND top STREQUAL base AND NOT top_date STREQUAL "")
    lettrimo_epoch_of_date(epoch "${top_date}")
    set(LETTRIMO_VERSION "${base}" PARENT_SCOPE)
    set(LETTRIMO_RELEASE TRUE PARENT_SCOPE)
    set(LETTRIMO_DATE "${top_date}" PARENT_SCOPE)
    set(LETTRIMO_EPOCH "${epoch}" PARENT_SCOPE)
    set(LETTRIMO_GIT_FILES "" PARENT_SCOPE)
    return()
  endif()
  if(top STREQUAL base AND NOT top_date STREQUAL "")
    # A development build would sort before the release it follows.
    set(LETTRIMO_ERROR "CHANGELOG.md has changes under [Unreleased] after the dated ${base}: raise project(Lettrimo VERSION ...) in CMakeLists.txt" PARENT_SCOPE)
    return()
  endif()

  # The commit: as git archive wrote it, or from git.
  set(git_files "")
  file(STRINGS "${source}/cmake/commit.txt" commit LIMIT_COUNT 1)
  if(NOT commit MATCHES "^[0-9a-f]+ [0-9]+$")
    set(commit "")
    find_program(LETTRIMO_GIT git)
    if(LETTRIMO_GIT AND EXISTS "${source}/.git")
      execute_process(COMMAND "${LETTRIMO_GIT}" -C "${source}" log -1 "--format=%H %ct"
                      OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
                      RESULT_VARIABLE failed ERROR_QUIET)
      # Each commit, checkout or reset writes HEAD's log (or HEAD itself).
      foreach(path logs/HEAD HEAD)
        execute_process(COMMAND "${LETTRIMO_GIT}" -C "${source}" rev-parse --path-format=absolute
                                --git-path ${path}
                        OUTPUT_VARIABLE file OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(EXISTS "${file}")
          list(APPEND git_files "${file}")
        endif()
      endforeach()
      if(failed)
        set(commit "")
      endif()
    endif()
  endif()
  if(commit MATCHES "^([0-9a-f]+) ([0-9]+)$")
    string(SUBSTRING "${CMAKE_MATCH_1}" 0 7 hash)
    set(epoch "${CMAKE_MATCH_2}")
    lettrimo_format_epoch(day ${epoch} "%Y%m%d")
    lettrimo_format_epoch(date ${epoch} "%Y-%m-%d")
    set(version "${base}-dev+${day}.g${hash}")
  else()
    # Neither an archive of a commit nor a clone: a build of no known commit.
    string(TIMESTAMP date "%Y-%m-%d" UTC)
    string(TIMESTAMP epoch "%s" UTC)
    set(version "${base}-dev")
  endif()
  set(LETTRIMO_VERSION "${version}" PARENT_SCOPE)
  set(LETTRIMO_RELEASE FALSE PARENT_SCOPE)
  set(LETTRIMO_DATE "${date}" PARENT_SCOPE)
  set(LETTRIMO_EPOCH "${epoch}" PARENT_SCOPE)
  set(LETTRIMO_GIT_FILES "${git_files}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  file(STRINGS "${SOURCE}/CMakeLists.txt" project_line REGEX "^project\\(Lettrimo VERSION ")
  if(NOT project_line MATCHES "^project\\(Lettrimo VERSION ([0-9]+\\.[0-9]+\\.[0-9]+)[ )]")
    message(FATAL_ERROR "no project(Lettrimo VERSION X.Y.Z ...) in ${SOURCE}/CMakeLists.txt")
  endif()
  lettrimo_identity("${SOURCE}" "${CMAKE_MATCH_1}")
  if(LETTRIMO_ERROR)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "error: ${LETTRIMO_ERROR}")
    return()
  endif()
  if(LETTRIMO_RELEASE)
    set(kind release)
  else()
    set(kind dev)
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo
                          "${LETTRIMO_VERSION} ${kind} ${LETTRIMO_DATE} ${LETTRIMO_EPOCH}")
endif()
