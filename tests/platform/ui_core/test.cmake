# In a batch g++ 12 inlines the action tests' comparison of two payload types across the type
# check it cannot fold (typeid of file-local types) and reports a read past the smaller one
# (-Warray-bounds) on the path that check never takes: that source compiles alone.
set_source_files_properties(${dir}/foundations_test.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
