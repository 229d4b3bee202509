# The rooms of the library, in their order, are the rows of the table in docs/architecture.md, so
# that they are named in one place. Gives MPGKIT_ROOMS, and MPGKIT_THREADED_ROOMS for the rows whose
# last cell says that the room runs threads of its own.

set(table ${PROJECT_SOURCE_DIR}/docs/architecture.md)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
file(STRINGS ${table} rows REGEX "^\\| `[a-z0-9]+/`")

set(MPGKIT_ROOMS)
set(MPGKIT_THREADED_ROOMS)
foreach(row IN LISTS rows)
    string(REGEX MATCH "^\\|[^|]*" sources "${row}")
    string(REGEX MATCHALL "`[a-z0-9]+/`" rooms "${sources}")
    list(TRANSFORM rooms REPLACE "`([a-z0-9]+)/`" "\\1")
    list(APPEND MPGKIT_ROOMS ${rooms})
    if(row MATCHES "\\| *yes *\\| *$")
        list(APPEND MPGKIT_THREADED_ROOMS ${rooms})
    endif()
endforeach()
if(NOT MPGKIT_ROOMS)
    message(FATAL_ERROR "${table} has no table of rooms")
endif()
