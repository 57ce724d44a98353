// Turns a parsed document into elements, every frame: one element tree per block, `Inline` pieces
// for text, images with their link tooltip and click, list markers and task boxes, code blocks
// with their actions at the top right, and tables whose columns are each as wide as their widest
// cell, prose cut before figures when they do not fit. Reads colours from the theme at each
// render. UI thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "platform/ui/element.hpp"
#include "platform/ui/list.hpp"
#include "platform/ui/window_types.hpp"
#include "quenril/src/text/node.hpp"

namespace quenril {

// Draws the actions of a code block (copy buttons and the like).
struct CodeBlockActions {
    std::function<platform::ui::AnyElement(const CodeBlock&, platform::ui::Window&, platform::ui::App&)> build;
};

struct RenderFlags {
    std::size_t depth = 0;      // nesting depth of lists
    bool in_task_item = false;  // directly inside a task list item
    bool last = false;          // adds no bottom gap
};

platform::ui::AnyElement render_node(const TextNode& node, RenderFlags flags, const NodeContext& context,
                                     platform::ui::Window& window, platform::ui::App& app);
// The entries of `root`'s blocks in order: one for a block, one for each piece of a long code block.
std::vector<ListEntry> list_entries(const TextNode& root);

// The flags of a document's top-level block `i` of `count`: every block but the last keeps its gap
// below, in a view that scrolls as in one that does not.
inline RenderFlags block_flags(std::size_t i, std::size_t count) { return {0, false, i + 1 == count}; }

// A document root, its blocks spaced by `block_flags`. A scrolling view passes its list state,
// whose entries are `entries` (rendered by `render_entry` only while they show).
platform::ui::AnyElement render_children(const TextNode& root, const std::vector<ListEntry>& entries,
                                         const platform::ui::ListState* list, const NodeContext& context,
                                         platform::ui::Window& window, platform::ui::App& app);
platform::ui::AnyElement render_entry(const TextNode& root, const ListEntry& entry, const NodeContext& context,
                                      platform::ui::Window& window, platform::ui::App& app);
platform::ui::AnyElement render_paragraph(const Paragraph& paragraph, const NodeContext& context, platform::ui::App& app);

// Heading font size in pixels and weight for a level (levels outside 1-6 take the base size, 400).
struct HeadingLook {
    float size = 0;
    std::uint16_t weight = 400;
};
HeadingLook heading_look(std::uint8_t level, const TextViewStyle& style);

}  // namespace quenril
