// An SVG picture of d88info --map read back with an XML parser (libxml2), element by element.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/d88_builder.h"

namespace d88test {

// One element of the picture: its name, attributes, text and the text of its <title> child.
struct Element {
    std::string name;
    // Keys are local names without a prefix, so href and xlink:href on one element share a key and
    // the later one stays.
    std::map<std::string, std::string> attributes;
    // Covers the whole subtree, the title included: a g holding the title A and a text B has the
    // text AB.
    std::string text;
    std::string title;

    // A missing attribute and an empty one both give an empty string; look in attributes to tell
    // them apart.
    std::string Attribute(const std::string& key) const {
        const auto found = attributes.find(key);
        return found == attributes.end() ? "" : found->second;
    }

    std::vector<std::string> Classes() const {
        std::vector<std::string> classes;
        std::istringstream words(Attribute("class"));
        for (std::string word; words >> word;) {
            classes.push_back(word);
        }
        return classes;
    }

    // Compares whole words, so "bad" is not found in class="bad-crc".
    bool HasClass(const std::string& token) const {
        const auto classes = Classes();
        return std::find(classes.begin(), classes.end(), token) != classes.end();
    }
};

inline std::string Text(const xmlNode* node) {
    // The result is a copy that the caller must free. It is null for a null node, as with an
    // attribute that has no value, and that becomes an empty string.
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content != nullptr ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return text;
}

// The picture as libxml2 reads it: every element, and those with an id by their id. A document
// that is not well-formed XML (or not UTF-8) does not parse.
class SvgDocument {
  public:
    // Elements are added to what all_ already holds, so use a fresh object for each picture.
    bool Parse(const Bytes& bytes) {
        // Frees the tree on every return. Nothing may keep a pointer into it, which is why names
        // and texts are copied into strings.
        const std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
            xmlReadMemory(reinterpret_cast<const char*>(bytes.data()),
                          static_cast<int>(bytes.size()), "map.svg", nullptr, XML_PARSE_NONET),
            &xmlFreeDoc);
        if (doc == nullptr) {
            return false;
        }
        const xmlNode* root = xmlDocGetRootElement(doc.get());
        if (root == nullptr) {
            return false;
        }
        rootName_ = reinterpret_cast<const char*>(root->name);
        const xmlNs* ns = root->ns;
        rootNamespace_ = ns != nullptr ? reinterpret_cast<const char*>(ns->href) : "";
        Collect(root);
        return true;
    }

    const std::string& RootName() const { return rootName_; }
    const std::string& RootNamespace() const { return rootNamespace_; }
    const std::vector<Element>& All() const { return all_; }

    // The pointer leads into all_, so it lasts only as long as this object and until another
    // Parse.
    const Element* ById(const std::string& id) const {
        const auto found = byId_.find(id);
        return found == byId_.end() ? nullptr : &all_[found->second];
    }

    std::vector<const Element*> WithClass(const std::string& token) const {
        std::vector<const Element*> found;
        for (const Element& element : all_) {
            if (element.HasClass(token)) {
                found.push_back(&element);
            }
        }
        return found;
    }

  private:
    // Visits node and its following siblings, each before its own children, so all_ is in document
    // order. Comments and text nodes are skipped.
    void Collect(const xmlNode* node) {
        for (; node != nullptr; node = node->next) {
            if (node->type != XML_ELEMENT_NODE) {
                continue;
            }
            Element element;
            element.name = reinterpret_cast<const char*>(node->name);
            for (const xmlAttr* attribute = node->properties; attribute != nullptr;
                 attribute = attribute->next) {
                element.attributes[reinterpret_cast<const char*>(attribute->name)] =
                    Text(attribute->children);
            }
            element.text = Text(node);
            for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
                // Only a direct child counts, so a group does not take the title of a shape inside
                // it.
                if (child->type == XML_ELEMENT_NODE &&
                    std::string(reinterpret_cast<const char*>(child->name)) == "title") {
                    element.title = Text(child);
                }
            }
            if (element.attributes.count("id") != 0) {
                // Taken before the push_back, so the size is the index this element is about to
                // get: 2 for the third. Where an id is repeated, the last element wins.
                byId_[element.attributes["id"]] = all_.size();
            }
            all_.push_back(element);
            Collect(node->children);
        }
    }

    std::string rootName_;
    std::string rootNamespace_;
    std::vector<Element> all_;
    // Holds indexes and not pointers, because all_ may move its elements as it grows.
    std::map<std::string, std::size_t> byId_;
};

}  // namespace d88test
