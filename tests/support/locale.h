// A comma-decimal locale for the scope of a test, as hosts in much of Europe
// run in: printf writes 0.5 as "0,5" and atof reads "0.618" as 0. ok() is
// false where no such locale is installed.
#pragma once

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

namespace quorv::test {

class ScopedCommaLocale {
public:
    ScopedCommaLocale() {
        const char* was = std::setlocale(LC_ALL, nullptr);
        previous_ = was != nullptr ? was : "C";
        // Linux's names, then the C runtime's on Windows.
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "German_Germany.1252", "German"})
            if (std::setlocale(LC_ALL, name) != nullptr && writesDecimalComma()) {
                ok_ = true;
                return;
            }
        std::setlocale(LC_ALL, previous_.c_str());
    }
    ~ScopedCommaLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
    ScopedCommaLocale(const ScopedCommaLocale&) = delete;
    ScopedCommaLocale& operator=(const ScopedCommaLocale&) = delete;

    bool ok() const { return ok_; }

private:
    static bool writesDecimalComma() {
        char text[16];
        std::snprintf(text, sizeof text, "%g", 0.5);
        return std::strcmp(text, "0,5") == 0;
    }

    std::string previous_;
    bool ok_ = false;
};

}  // namespace quorv::test
