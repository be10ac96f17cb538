/*
 * Reads the update list XML into its version, the libraries to keep and a map of file name to MD5.
 * load pulls the whole file into memory and hands it to parse, and both start by clearing, so a
 * failed call leaves no earlier list behind. parse needs the chain AutoUpdater, Complete with
 * eachFile, and Files with file. It refuses the whole list at the first name that is not a safe
 * list name.
 */
#include "updatelist.h"

#include <cstdio>

#include <tinyxml2.h>

#include "nfile.h"

namespace ZQ {

namespace {

// Written in the list as full stop, two backslashes, "temp.temp": never compared or fetched.
const char kSkippedName[] = ".\\\\temp.temp";

// A null parent gives null, so a missing element at any level of the chain shows up as one null at
// the end.
const tinyxml2::XMLElement *firstRequired(const tinyxml2::XMLNode *parent, const char *name)
{
    return parent ? parent->FirstChildElement(name) : nullptr;
}

} // namespace

void UpdateList::clear()
{
    m_version.clear();
    m_completeList.clear();
    m_completeListWhole = true;
    m_fileMd5.clear();
    m_unsafeName.clear();
}

UpdateList::Status UpdateList::load(const std::string &path)
{
    clear();
    std::FILE *file = std::fopen(NFile::toLocalPath(path).c_str(), "rb");
    if (!file)
        return NotXml;
    std::string data;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        data.append(buffer, n);
    // A read error after some data counts as NotXml rather than parsing a truncated list.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        return NotXml;
    return parse(data.data(), data.size());
}

UpdateList::Status UpdateList::parse(const char *data, std::size_t size)
{
    clear();
    tinyxml2::XMLDocument document;
    if (!data || size == 0 || document.Parse(data, size) != tinyxml2::XML_SUCCESS)
        return NotXml;

    const tinyxml2::XMLElement *root = firstRequired(&document, "AutoUpdater");
    const tinyxml2::XMLElement *complete = firstRequired(root, "Complete");
    const tinyxml2::XMLElement *files = firstRequired(root, "Files");
    const tinyxml2::XMLElement *firstFile = firstRequired(files, "file");
    const tinyxml2::XMLElement *firstLibrary = firstRequired(complete, "eachFile");
    // A missing root, Complete or Files makes both of these null through the chain, so this one
    // test covers every missing level.
    if (!firstFile || !firstLibrary)
        return MissingElement;

    for (const tinyxml2::XMLElement *e = firstLibrary; e; e = e->NextSiblingElement()) {
        const char *path = e->Attribute("dllPath");
        if (path)
            m_completeList.push_back(path);
        else
            m_completeListWhole = false;
    }

    // files cannot be null here, because firstFile was found under it.
    const char *version = files->Attribute("version");
    m_version = version ? version : "";

    for (const tinyxml2::XMLElement *e = firstFile; e; e = e->NextSiblingElement()) {
        const char *name = e->Attribute("name");
        const char *md5 = e->Attribute("md5");
        // Without a name there is nothing to fetch; without a digest nothing to check it by.
        if (!name || !md5)
            continue;
        const std::string nameText = name;
        if (nameText == kSkippedName)
            continue;
        if (!NFile::isSafeListName(nameText)) {
            m_unsafeName = nameText;
            // Only the map is emptied; the version and the complete list stay as read.
            m_fileMd5.clear();
            return UnsafeName;
        }
        m_fileMd5[nameText] = md5;
    }
    return Ok;
}

} // namespace ZQ
