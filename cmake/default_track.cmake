# default_track.cmake - run by the default_track target: makes the default
# track with make_track when it is not there yet (make_track writes it under
# a .part name and renames it only when whole).
#   cmake -DMAKE_TRACK=program -DTRACK=file -P default_track.cmake
if(EXISTS "${TRACK}")
  return()
endif()
message(STATUS "Making the default track (about half a minute)")
get_filename_component(directory "${TRACK}" DIRECTORY)
file(MAKE_DIRECTORY "${directory}")
execute_process(COMMAND "${MAKE_TRACK}" "${TRACK}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make_track could not make the default track (status ${status}; it needs lame)")
endif()
