# The sanitized pass's core set: the tests named in tests/sanitize-core.txt (one name a line,
# "#" starts a comment) carry the label "sancore", and the target sanitize-core builds them and
# every program they start, nothing else.

# Read before the tests are added: tutora_add_test labels the named ones.
set(_sancore_file ${CMAKE_SOURCE_DIR}/tests/sanitize-core.txt)
set(TUTORA_SANITIZE_CORE_TESTS)
if(EXISTS ${_sancore_file})
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_sancore_file})
    file(STRINGS ${_sancore_file} _sancore_lines)
    foreach(_line IN LISTS _sancore_lines)
        string(REGEX REPLACE "#.*" "" _line "${_line}")
        string(STRIP "${_line}" _line)
        if(_line)
            list(APPEND TUTORA_SANITIZE_CORE_TESTS ${_line})
        endif()
    endforeach()
endif()

# Called once every test is added. A name that is no test fails the configuration: a misspelt
# name would silently leave its test out of the pass.
function(tutora_add_sanitize_core_target)
    get_property(found GLOBAL PROPERTY TUTORA_SANITIZE_CORE_FOUND)
    set(missing ${TUTORA_SANITIZE_CORE_TESTS})
    if(found)
        list(REMOVE_ITEM missing ${found})
    endif()
    if(missing)
        message(FATAL_ERROR "tests/sanitize-core.txt names no test called: ${missing}")
    endif()
    add_custom_target(sanitize-core)
    if(found)
        add_dependencies(sanitize-core ${found})
    endif()
    # The programs tests find through the environment (TUTORA_BIN, RENOVO_BIN,
    # CLASS_SERVER_PEER_BIN), the guard every test runs under, and the WebRTC SDK libraries
    # and course package maker the client and the demo load. A test's own helpers come with it
    # through its add_dependencies.
    foreach(program Tutora Renovo classserverpeer leftoverguard testrtcsdk testrtcsdkbroken
                    html5packagemaker)
        if(TARGET ${program})
            add_dependencies(sanitize-core ${program})
        endif()
    endforeach()
endfunction()
