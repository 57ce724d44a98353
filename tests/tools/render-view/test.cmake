# Every registered sample view, drawn as the tool draws it: the registrations are compiled in.
set(ORVANE_TEST_LABELS gallery render_view)
get_property(view_registrations GLOBAL PROPERTY ORVANE_VIEW_REGISTRATIONS)
target_sources(${target} PRIVATE ${view_registrations})
target_link_libraries(${target} PRIVATE orvane_tool_render_view orvane_tool_editor_providers orvane_tool_chat_sim)
