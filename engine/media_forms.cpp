/*
 * Keeps one table of media forms, built on first use and never changed, so pointers found by media
 * number stay valid until exit.
 */
#include "media_forms.h"

namespace qv20 {

const std::vector<MediaForm>& media_forms() {
    static const std::vector<MediaForm> forms = {ddr_media_form(), sdh_media_form(),
                                                 spi_media_form(), usbd_media_form()};
    return forms;
}

const MediaForm* find_media_form(int media) {
    for (const auto& form : media_forms()) {
        if (form.media == media) {
            return &form;
        }
    }
    return nullptr;
}

}  // namespace qv20
