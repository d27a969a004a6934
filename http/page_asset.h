// A file of a page built into a program (cmake/embed_page.cmake), served from memory.
#pragma once

namespace qorax_http
{
struct PageAsset
{
    const char* path; // as requested, "/" for the page itself
    const char* type; // Content-Type
    const char* content;
};
} // namespace qorax_http
