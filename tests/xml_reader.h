// A strict reader of the small XML documents the engine writes (elements and attributes
// only, no text, comments or declarations): it refuses what is not well-formed (unbalanced or
// crossed tags, a second root, text between tags, an unquoted, duplicated or unescaped
// attribute) and gives the element tree. Where python3 is installed, python_parses() also
// hands the file to its XML parser.
#pragma once

#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qbx::testing {

struct XmlElement {
    std::string name;
    std::map<std::string, std::string> attrs;  // values with their entities resolved
    std::vector<std::unique_ptr<XmlElement>> children;

    // The descendants named NAME, in document order.
    void collect(const std::string& n, std::vector<const XmlElement*>& out) const {
        for (const auto& c : children) {
            if (c->name == n) out.push_back(c.get());
            c->collect(n, out);
        }
    }
    std::vector<const XmlElement*> all(const std::string& n) const {
        std::vector<const XmlElement*> out;
        collect(n, out);
        return out;
    }
    std::string attr(const std::string& a) const {
        const auto it = attrs.find(a);
        return it == attrs.end() ? std::string("<none>") : it->second;
    }
};

// Parses TEXT; the root element, or nullptr with the reason in ERROR.
inline std::unique_ptr<XmlElement> parse_xml(const std::string& text, std::string& error) {
    std::size_t p = 0;
    const auto fail = [&](const std::string& why) {
        error = why + " at offset " + std::to_string(p);
        return std::unique_ptr<XmlElement>();
    };
    const auto space = [&] {
        while (p < text.size() && (text[p] == ' ' || text[p] == '\n' || text[p] == '\r' || text[p] == '\t')) ++p;
    };
    const auto name = [&] {
        const std::size_t b = p;
        while (p < text.size() && (std::isalnum(static_cast<unsigned char>(text[p])) || text[p] == '-' ||
                                   text[p] == '_' || text[p] == ':' || text[p] == '.'))
            ++p;
        return text.substr(b, p - b);
    };
    std::unique_ptr<XmlElement> root;
    std::vector<XmlElement*> open;
    for (;;) {
        space();
        if (p == text.size()) break;
        if (text[p] != '<') return fail("text outside a tag");
        ++p;
        if (p < text.size() && text[p] == '/') {
            ++p;
            const std::string n = name();
            space();
            if (p >= text.size() || text[p] != '>') return fail("malformed end tag");
            ++p;
            if (open.empty() || open.back()->name != n) return fail("end tag </" + n + "> does not match");
            open.pop_back();
            continue;
        }
        auto e = std::make_unique<XmlElement>();
        e->name = name();
        if (e->name.empty() || std::isdigit(static_cast<unsigned char>(e->name[0])) || e->name[0] == '-')
            return fail("bad element name");
        bool empty = false;
        for (;;) {
            const std::size_t before = p;
            space();
            if (p >= text.size()) return fail("unfinished tag");
            if (text[p] == '>') {
                ++p;
                break;
            }
            if (text.compare(p, 2, "/>") == 0) {
                p += 2;
                empty = true;
                break;
            }
            if (p == before) return fail("attributes not separated");
            const std::string a = name();
            if (a.empty()) return fail("bad attribute name");
            space();
            if (p >= text.size() || text[p] != '=') return fail("attribute without value");
            ++p;
            space();
            if (p >= text.size() || (text[p] != '"' && text[p] != '\'')) return fail("unquoted attribute");
            const char q = text[p++];
            std::string v;
            while (p < text.size() && text[p] != q) {
                if (text[p] == '<') return fail("'<' in an attribute");
                if (text[p] == '&') {
                    static const std::pair<const char*, char> entities[] = {
                        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
                    bool known = false;
                    for (const auto& [ent, c] : entities)
                        if (text.compare(p, std::char_traits<char>::length(ent), ent) == 0) {
                            v += c;
                            p += std::char_traits<char>::length(ent);
                            known = true;
                            break;
                        }
                    if (!known) return fail("bare '&' in an attribute");
                    continue;
                }
                v += text[p++];
            }
            if (p >= text.size()) return fail("unterminated attribute");
            ++p;
            if (!e->attrs.emplace(a, v).second) return fail("duplicate attribute " + a);
        }
        XmlElement* raw = e.get();
        if (open.empty()) {
            if (root) return fail("second root element");
            root = std::move(e);
        } else {
            open.back()->children.push_back(std::move(e));
        }
        if (!empty) open.push_back(raw);
    }
    if (!root) return fail("no root element");
    if (!open.empty()) return fail("unclosed element <" + open.back()->name + ">");
    return root;
}

// 1 when python3's XML parser reads the file, 0 when it refuses it, -1 when python3 is not
// installed (a fresh machine need not have it).
inline int python_parses(const std::string& path) {
    if (std::system("command -v python3 >/dev/null 2>&1") != 0) return -1;
    const std::string cmd = "python3 -c 'import sys, xml.etree.ElementTree as E; E.parse(sys.argv[1])' '" + path +
                            "' >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0 ? 1 : 0;
}

}  // namespace qbx::testing
