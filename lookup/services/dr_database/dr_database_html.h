// The HTML walk shared by the DR database page readers: gumbo parses the
// page (repairing it as browsers do) and walk() reports the tree as the
// start-tag, text and end-tag events a tokenizer would give.
#pragma once

#include <gumbo.h>

#include <memory>
#include <string_view>
#include <vector>

namespace lookup::drhtml {

// A parsed document. Its nodes live in an arena freed as a whole: gumbo's
// own clean-up recurses once per level of nesting, so a page of a few
// hundred thousand unclosed tags would overflow the stack there.
class Document {
public:
    explicit Document(std::string_view html);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    const GumboNode* root() const { return output_ ? output_->document : nullptr; }

    struct Arena;  // where the nodes live

private:
    std::unique_ptr<Arena> arena_;
    GumboOutput* output_ = nullptr;
};

inline bool invented(const GumboNode* node) { return (node->parse_flags & GUMBO_INSERTION_BY_PARSER) != 0; }

// Walks the tree in document order and reports it as the events a tokenizer
// would give: a start tag, the text runs, an end tag. Elements the parser
// invented give no tag events (their content still does). Iterative, so a
// page of thousands of unclosed nested tags cannot exhaust the stack.
template <typename OnStart, typename OnText, typename OnEnd>
void walk(const GumboNode* root, OnStart on_start, OnText on_text, OnEnd on_end) {
    if (!root) return;
    struct Frame {
        const GumboNode* node;
        unsigned next;
    };
    std::vector<Frame> stack{{root, 0}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        const GumboVector& children =
            top.node->type == GUMBO_NODE_DOCUMENT ? top.node->v.document.children : top.node->v.element.children;
        if (top.next < children.length) {
            const auto* child = static_cast<const GumboNode*>(children.data[top.next++]);
            switch (child->type) {
                case GUMBO_NODE_ELEMENT:
                case GUMBO_NODE_TEMPLATE:
                    if (!invented(child)) on_start(child->v.element);
                    stack.push_back({child, 0});  // `top` is not used after this
                    break;
                case GUMBO_NODE_TEXT:
                case GUMBO_NODE_WHITESPACE:
                case GUMBO_NODE_CDATA:
                    on_text(std::string_view(child->v.text.text));
                    break;
                default:
                    break;  // comments
            }
        } else {
            if (top.node->type != GUMBO_NODE_DOCUMENT && !invented(top.node)) on_end(top.node->v.element.tag);
            stack.pop_back();
        }
    }
}

inline std::string_view attribute(const GumboElement& element, const char* name) {
    const GumboAttribute* a = gumbo_get_attribute(&element.attributes, name);
    return a ? std::string_view(a->value) : std::string_view();
}

}  // namespace lookup::drhtml
