// A reader of the small XML documents the engine writes, on the expat parser: it refuses what
// is not well-formed XML, and, stricter than XML, any text between the tags (these documents
// hold elements and attributes only), and gives the element tree. Where python3 is installed,
// python_parses() also hands the file to its XML parser.
#pragma once

#include <expat.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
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
    struct Build {
        std::unique_ptr<XmlElement> root;
        std::vector<XmlElement*> open;
        bool text = false;  // non-blank character data seen
    } b;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (parser == nullptr) {
        error = "no parser";
        return nullptr;
    }
    XML_SetUserData(parser, &b);
    XML_SetElementHandler(
        parser,
        [](void* u, const XML_Char* name, const XML_Char** attrs) {
            auto& s = *static_cast<Build*>(u);
            auto e = std::make_unique<XmlElement>();
            e->name = name;
            for (int i = 0; attrs[i] != nullptr; i += 2) e->attrs.emplace(attrs[i], attrs[i + 1]);
            XmlElement* raw = e.get();
            if (s.open.empty()) {
                s.root = std::move(e);  // expat itself refuses a second root
            } else {
                s.open.back()->children.push_back(std::move(e));
            }
            s.open.push_back(raw);
        },
        [](void* u, const XML_Char*) { static_cast<Build*>(u)->open.pop_back(); });
    XML_SetCharacterDataHandler(parser, [](void* u, const XML_Char* s, int n) {
        for (int i = 0; i < n; ++i)
            if (s[i] != ' ' && s[i] != '\n' && s[i] != '\r' && s[i] != '\t') static_cast<Build*>(u)->text = true;
    });
    const bool ok = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
    if (!ok) {
        error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
                std::to_string(XML_GetCurrentLineNumber(parser)) + ", column " +
                std::to_string(XML_GetCurrentColumnNumber(parser));
    }
    XML_ParserFree(parser);
    if (!ok) return nullptr;
    if (b.text) {
        error = "text between the tags";
        return nullptr;
    }
    return std::move(b.root);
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
