// Control map files (default maps, instance maps, "Load..."): any file on disk reaches the
// document reader, which the map then reads its GUIDs, type, controls and keyboard from.
#include "server/maps/IQuorvelFile.h"
#include "server/maps/Keyboard.h"
#include "FuzzSupport.h"

#include <cstdint>
#include <memory>

namespace {

class Visitor : public IControlCallback {
public:
    void OnControl(const std::string& shortName, bool continuous) override { count += shortName.size() + continuous; }
    std::size_t count = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = Fuzz::WriteInput("Mappings/Fuzz.quorvel", data, size);
    std::unique_ptr<IQuorvelFile> file(IQuorvelFile::Create());
    if (!file->ReadFromFile(path)) {
        file->GetError();
        return 0;
    }
    file->GetClientGUID();
    file->GetDeviceGUID();
    file->GetType(eMappingType{});
    file->GetBrowserHint();
    file->GetNumControls();
    Keyboard keyboard;
    file->ReadKeyboard(keyboard);
    Visitor visitor;
    file->ForEachControl(visitor);
    return 0;
}
