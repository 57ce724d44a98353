# Every folder's render_views.cpp registers its views with this tool. They are compiled into the
# executable itself: a static registration left in a static library would be dropped by the linker.
# The gallery's test compiles the same list (the global property below).
file(GLOB_RECURSE view_registrations CONFIGURE_DEPENDS
  ${ORVANE_ROOT}/src/render_views.cpp ${ORVANE_ROOT}/quenril/src/render_views.cpp
  ${ORVANE_ROOT}/tools/render-view/render_views.cpp)
set_property(GLOBAL PROPERTY ORVANE_VIEW_REGISTRATIONS ${view_registrations})
target_sources(${name} PRIVATE ${view_registrations})
target_link_libraries(${name} PRIVATE orvane_tool_editor_providers orvane_tool_chat_sim)
