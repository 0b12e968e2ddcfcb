#pragma once

#include <QByteArray>
#include <QString>

#include <unicode/ucnv.h>

// Text written in a given encoding through ICU's converters, for fixtures
// of files from other systems. Empty when the encoding is unknown.
namespace TextEncodings {

inline QByteArray encoded(const QString &text, const char *encoding)
{
    UErrorCode status = U_ZERO_ERROR;
    const auto *units = reinterpret_cast<const UChar *>(text.utf16());
    const int32_t needed = ucnv_convert(encoding, "UTF16_PlatformEndian", nullptr, 0, reinterpret_cast<const char *>(units),
                                        int32_t(text.size() * 2), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return {};
    QByteArray bytes(needed, '\0');
    status = U_ZERO_ERROR;
    ucnv_convert(encoding, "UTF16_PlatformEndian", bytes.data(), needed, reinterpret_cast<const char *>(units),
                 int32_t(text.size() * 2), &status);
    return U_FAILURE(status) ? QByteArray() : bytes;
}

// A few sentences each, as a short note would hold: enough text for an
// encoding detector (a few words are not).
inline QString chineseSample()
{
    return QStringLiteral("春天来了，公园里的花都开了。孩子们在草地上放风筝，老人们坐在长椅上聊天。\n"
                          "我们沿着湖边散步，看见几只白鹭从水面上飞过。傍晚的时候，天空变成了橘红色，"
                          "大家都舍不得回家。\n这个周末我打算去图书馆借几本关于历史的书，顺便买一些新鲜的水果。\n");
}

inline QString japaneseSample()
{
    return QStringLiteral("今日はとても良い天気ですね。朝早く起きて、近くの公園を散歩しました。\n"
                          "桜の花がきれいに咲いていて、たくさんの人が写真を撮っていました。\n"
                          "午後は友達と一緒に駅前の喫茶店でコーヒーを飲みながら、来週の旅行の計画について"
                          "話し合いました。夜は家で本を読んでゆっくり過ごすつもりです。\n");
}

inline QString latinSample()
{
    return QStringLiteral("Grüße, café!\nWir sitzen gerade im Café am Marktplatz und genießen die Sonne. Die Straßen "
                          "sind voller Menschen, überall hört man Musik, und die Kinder spielen am Brunnen.\n"
                          "Morgen fahren wir weiter nach Straßburg. Übermorgen besuchen wir das Münster, "
                          "danach gehen wir früh schlafen.\n");
}

} // namespace TextEncodings
