// The root's side of the community layer (see main_social.h).
#include "app/main_social.h"

#include "activities/audio_output.h"
#include "app/main_v2.h"
#include "app/main_voice.h"
#include "app/stage.h"
#include "online/request_notifications.h"
#include "online/social_client.h"
#include "platform/platform.h"

#include <cmath>

namespace {

// The chime on an audio output of its own, so it never cuts a recorded line short.
class output_chime : public chime_player {
  public:
    explicit output_chime(audio_output::mode m) : output_(m) {}
    void play(const QByteArray &samples, int rate, double gain_db) override {
        output_.start(pcm_audio{samples, rate, 1}, std::pow(10.0, gain_db / 20.0));
    }
    void stop() override { output_.stop(); }
    bool playing() const override { return output_.playing(); }
    void tick(double dt) { output_.tick(dt); }

  private:
    audio_output output_;
};

} // namespace

main_social::main_social(main_v2 &root, account_client *account, town_v2 *town, bool qa_mode)
    : QObject(&root), root_(root) {
    client = new social_client(account, town, this);
    client->testing = qa_mode;
    // The root's own command line: each root of a test may be given its own replacement input.
    voice = new main_voice(*client, root.view(), qa_mode, root.host().arguments, this);
    centre = new request_notifications(this);
    centre->sound_enabled = !qa_mode;
    chime_ = std::make_unique<output_chime>(root.sound_output);
    centre->player = chime_.get();
    connect(client, &social_client::failed, this, [this](const QString &message) { root_.notify(message); });
    connect_screens();
}

main_social::~main_social() {
    centre->player = nullptr;
}

void main_social::tick(double dt) {
    client->tick(dt);
    static_cast<output_chime *>(chime_.get())->tick(dt);
}

QCoro::Task<> main_v2::leave_room() {
    if (!social || !social->client->joined) co_return;
    co_await social->client->leave();
}
