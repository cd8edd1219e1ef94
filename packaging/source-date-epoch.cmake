# Writes OUTPUT with the time that dates the build's manual pages, in seconds since 1970: the
# build's SOURCE_DATE_EPOCH when set, else the date that stamps the release archive
# (source-date-epoch.sh of SOURCE_DIR), else nothing, when SOURCE_DIR is no git checkout (the
# pages then take the build's own date). OUTPUT changes only when the value does, so the pages
# are made again then and only then: an archive rebuilt from a tag, in any month, holds the same
# pages.
#
#   cmake -DSOURCE_DIR=DIR -DOUTPUT=FILE -P source-date-epoch.cmake
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  execute_process(COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/source-date-epoch.sh ${SOURCE_DIR}
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    set(epoch "")
  endif()
endif()
if(NOT epoch MATCHES "^[0-9]*$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a number of seconds: ${epoch}")
endif()
file(WRITE ${OUTPUT}.new "${epoch}\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
