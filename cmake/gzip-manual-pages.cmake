# CPack runs this after staging the package's files and before packing them:
# every manual page in the staging folder is gzipped, as Debian keeps them
# (-n: no name or time stamp in the header, so the same page packs the same).
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_DIRECTORY}/*/share/man/man[1-9]/*.[1-9]")
foreach(page IN LISTS pages)
  execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${page} failed")
  endif()
endforeach()
