// Runs a fuzz target once over every file in the given files and folders,
// without libFuzzer: the committed corpora as a test in every build.
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Walks folders depth first and appends the path of each file. A path that stat or opendir refuses
// adds nothing and is passed over without a message.
void AddInputs(const std::string& path, std::vector<std::string>* inputs) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return;
    if (!S_ISDIR(info.st_mode)) {
        inputs->push_back(path);
        return;
    }
    DIR* folder = opendir(path.c_str());
    if (folder == nullptr) return;
    for (dirent* entry; (entry = readdir(folder)) != nullptr;) {
        // Names with a leading dot are skipped: following "." or ".." would walk the same folders
        // over and over.
        if (entry->d_name[0] != '.') AddInputs(path + "/" + entry->d_name, inputs);
    }
    closedir(folder);
}

}  // namespace

int main(int argc, char** argv) {
    LLVMFuzzerInitialize(&argc, &argv);
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) AddInputs(argv[i], &inputs);
    // readdir promises no order, so sorting makes runs over the same files replay them in the same
    // sequence.
    std::sort(inputs.begin(), inputs.end());
    for (const std::string& path : inputs) {
        std::ifstream in(path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    fprintf(stderr, "replayed %zu inputs\n", inputs.size());
    // An empty list fails, so a mistyped corpus path cannot pass as a test that ran.
    return inputs.empty() ? 1 : 0;
}
