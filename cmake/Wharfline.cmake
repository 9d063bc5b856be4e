# wharfline_logic_library(<name> SOURCES ... LINKS ...)
# One static library per subsystem folder. Logic libraries get Qt Core, Network
# and Gui but never Widgets, so the compiler keeps the UI out of the logic.
function(wharfline_logic_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC Qt6::Core Qt6::Network Qt6::Gui QCoro6::Core nlohmann_json::nlohmann_json ${ARG_LINKS})
    wharfline_precompile(${name})
endfunction()

# The heavy headers nearly every file includes, parsed once per target when
# WHARFLINE_PCH is on (the test build, where it roughly halves build time).
function(wharfline_precompile name)
    if(WHARFLINE_PCH)
        target_precompile_headers(${name} PRIVATE
            <QByteArray> <QList> <QObject> <QString> <QStringList>
            <nlohmann/json.hpp> <qcoro/qcorotask.h> <functional> <memory> <optional>)
    endif()
endfunction()
