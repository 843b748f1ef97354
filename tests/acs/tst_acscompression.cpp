// SPDX-License-Identifier: GPL-3.0-or-later
// Expanding the compressed data of character files: hand-made bit streams for each kind of code.
#include "speech/agent/formats/acs/AcsCompression.h"
#include "tests/support/AcsTestWriter.h"

#include <QRandomGenerator>
#include <QTest>

using AcsTestWriter::BitWriter;

namespace {
// QByteArray::fromHex skips characters that are not hex digits, so the spaces in the literals
// below only group bytes for reading.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}
} // namespace

// Streams are built bit by bit with BitWriter, one call per literal, copy or end marker. Each is
// expanded with the exact size the expected bytes have.
class TestAcsCompression : public QObject
{
    Q_OBJECT

private slots:
    void expands_data()
    {
        QTest::addColumn<QByteArray>("compressed");
        QTest::addColumn<QByteArray>("expected");

        // The worked example of the format description: a region header of 32 bytes.
        QTest::newRow("worked example of the format description")
            << hex("00400004 10d09080 42ed9801 b7ffffff ffffff")
            << hex("20000000 01000000 00000000 a8000000 00000000 00000000 00000000 00000000");

        BitWriter literals;
        for (char c : QByteArray("Lexora"))
            literals.literal(uchar(c));
        literals.endMarker();
        // Passing the expected size of 6 means expansion must stop exactly at the end marker, with
        // nothing missing or extra.
        QTest::newRow("literal run up to the end marker") << literals.data() << QByteArray("Lexora");

        BitWriter run;
        run.literal('a');
        run.copy(1, 9); // 6-bit offset, a copy overlapping what it produces
        run.endMarker();
        // 'a' followed by a copy of 9 bytes from 1 back gives ten 'a' only if each copied byte may
        // read the byte just written.
        QTest::newRow("6-bit offset 1 repeats the last byte") << run.data() << QByteArray(10, 'a');

        BitWriter six;
        six.literal('x');
        six.literal('y');
        six.literal('z');
        six.copy(3, 2); // 0 ones: length 2
        six.copy(3, 3); // 1 one, extra bit 0: length 3
        six.copy(3, 4); // 1 one, extra bit 1: length 4
        six.endMarker();
        // Trace: "xyz" plus 2 bytes from 3 back gives "xyzxy". Then 3 bytes from position 5 - 3 =
        // 2 give "zxy", and 4 bytes from position 8 - 3 = 5 give "zxyz", for 12 bytes in all.
        QTest::newRow("6-bit offsets with lengths 2, 3 and 4") << six.data() << QByteArray("xyzxyzxyzxyz");

        QByteArray far(600, '\0');
        for (int i = 0; i < far.size(); ++i)
            far[i] = char(i * 13 + 5);
        BitWriter nine;
        for (int i = 0; i < 100; ++i)
            nine.literal(uchar(far[i]));
        nine.copy(65, 5); // smallest 9-bit offset
        nine.copy(100, 3);
        nine.endMarker();
        QTest::newRow("9-bit offsets from 65")
            << nine.data() << far.first(100) + far.sliced(35, 5) + far.sliced(5, 3);

        BitWriter twelve;
        for (int i = 0; i < 600; ++i)
            twelve.literal(uchar(far[i]));
        twelve.copy(577, 7); // smallest 12-bit offset
        twelve.copy(600, 2);
        twelve.endMarker();
        // After 600 literals, offset 577 starts at byte 23 for 7 bytes. At length 607, offset 600
        // starts at byte 7 for 2 bytes.
        QTest::newRow("12-bit offsets from 577")
            << twelve.data() << far + far.sliced(23, 7) + far.sliced(7, 2);

        QByteArray big(5000, '\0');
        for (int i = 0; i < big.size(); ++i)
            big[i] = char((i * 7) ^ (i >> 5));
        BitWriter twenty;
        for (char c : big)
            twenty.literal(uchar(c));
        twenty.copy(4673, 3); // smallest 20-bit offset; its shortest copy is 3 bytes
        twenty.copy(5003, 6);
        twenty.endMarker();
        QTest::newRow("20-bit offsets from 4673, three bytes at least")
            << twenty.data() << big + big.sliced(327, 3) + big.first(6);

        BitWriter longest;
        longest.literal('q');
        longest.copy(1, 4096); // 11 length bits, the most the format allows
        longest.endMarker();
        // One literal plus a single copy of 4096 gives 4097 bytes.
        QTest::newRow("longest copy: 11 length bits give 4096 bytes")
            << longest.data() << QByteArray(4097, 'q');

        BitWriter noPadding;
        noPadding.literal('k');
        noPadding.endMarker();
        // data(0) is used here, while the other rows use data(); the row checks that the stream
        // still expands to "k".
        QTest::newRow("no trailing 0xFF bytes needed") << noPadding.data(0) << QByteArray("k");
    }
    void expands()
    {
        QFETCH(QByteArray, compressed);
        QFETCH(QByteArray, expected);
        // The expected size is the announced size, so an empty problem and produced equal to that
        // size mean the stream ended exactly where it should.
        const AcsExpanded result = AcsCompression::expand(compressed, expected.size());
        QCOMPARE(result.problem, QString());
        QCOMPARE(result.produced, expected.size());
        QCOMPARE(result.bytes, expected);
        // mostExpanded must never fall below what a valid stream really yields. Otherwise checks
        // that use it as a ceiling would refuse good data.
        QVERIFY(expected.size() <= AcsCompression::mostExpanded(compressed.size()));
    }

    void refusesDamage_data()
    {
        QTest::addColumn<QByteArray>("compressed");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("problem");
        // partial is what expand returns after it fails: always the announced size, with zeros
        // after whatever was produced.
        QTest::addColumn<QByteArray>("partial");

        BitWriter early;
        early.literal('a');
        early.literal('b');
        early.endMarker();
        QTest::newRow("end marker before the announced size")
            << early.data() << 4 << QStringLiteral("holds 2 bytes where 4 were announced")
            << QByteArray("ab\0\0", 4);

        QTest::newRow("no leading zero byte")
            << hex("01ffffff") << 4 << QStringLiteral("does not start with its 0x00 byte")
            << QByteArray(4, '\0');
        QTest::newRow("empty input") << QByteArray() << 3 << QStringLiteral("does not start")
                                     << QByteArray(3, '\0');

        BitWriter cut;
        cut.literal('a');
        cut.literal('b');
        QByteArray truncated = cut.data(0);
        truncated.chop(1); // the second literal loses its last bits
        QTest::newRow("stream ends inside a literal")
            << truncated << 2 << QStringLiteral("ends before its end marker") << QByteArray("a\0", 2);

        BitWriter before;
        before.literal('a');
        before.copy(2, 2);
        before.endMarker();
        QTest::newRow("copy reaching before the start")
            << before.data() << 3 << QStringLiteral("reaches 2 bytes back from byte 1")
            << QByteArray("a\0\0", 3);

        BitWriter tooLong;
        tooLong.literal('z');
        tooLong.bit(true);
        tooLong.bit(false);
        tooLong.bits(0, 6);
        tooLong.bits(0xFFF, 12); // twelve one bits: more than the length may use
        tooLong.bits(0, 12);
        tooLong.endMarker();
        QTest::newRow("twelve length bits") << tooLong.data() << 20 << QStringLiteral("has more than 11 bits")
                                            << QByteArray("z").leftJustified(20, '\0');

        BitWriter over;
        over.literal('o');
        over.copy(1, 10);
        over.endMarker();
        QTest::newRow("copy past the announced size is cut")
            << over.data() << 5 << QStringLiteral("more than the 5 bytes announced") << QByteArray(5, 'o');
    }
    void refusesDamage()
    {
        QFETCH(QByteArray, compressed);
        QFETCH(int, size);
        QFETCH(QString, problem);
        QFETCH(QByteArray, partial);
        const AcsExpanded result = AcsCompression::expand(compressed, size);
        QVERIFY2(result.problem.contains(problem), qPrintable(result.problem));
        QCOMPARE(result.bytes, partial);
    }

    // Garbage of every kind gives bytes of the size asked for and no crash or hang (the
    // sanitizer build and the fuzzer check the memory side).
    void garbageNeverEscapes()
    {
        // A fixed seed makes every run see the same 3000 inputs, so a failure can be reproduced.
        QRandomGenerator random(8);
        for (int round = 0; round < 3000; ++round) {
            QByteArray garbage(int(random.bounded(1, 200)), '\0');
            for (char &c : garbage)
                c = char(random.bounded(256));
            if (round % 2)
                garbage[0] = '\0'; // past the first check
            const int size = int(random.bounded(0, 5000));
            const AcsExpanded result = AcsCompression::expand(garbage, size);
            // Whatever the input, bytes always has the announced size and produced never exceeds
            // it. A caller can rely on the buffer's size even after a failure.
            QCOMPARE(result.bytes.size(), size);
            QVERIFY(result.produced <= size);
        }
    }

    void roundTripsTheTestEncoder_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QByteArray noise(7000, '\0');
        QRandomGenerator random(3);
        for (char &c : noise)
            c = char(random.bounded(256));
        QByteArray repeats = noise.first(300);
        // Distances: the second copy of the first 300 bytes is 300 back. The 100 bytes after the
        // 4000-byte slice repeat from 4000 back. The final 50 bytes repeat from 300 + 300 + 4000 +
        // 100 = 4700 back, beyond 4672.
        repeats += noise.first(300); // 9-bit distance
        repeats += noise.sliced(1000, 4000);
        repeats += noise.sliced(1000, 100); // 12-bit distance
        repeats += noise.first(50);         // 20-bit distance
        QTest::newRow("noise with repeats at every distance class") << repeats;
        // 10000 bytes of one value are more than two copies of the longest 4096 bytes, so the
        // encoder must chain copies.
        QTest::newRow("long run of one byte") << QByteArray(10000, '\x07');
        QTest::newRow("single byte") << QByteArray("!");
        QTest::newRow("nothing") << QByteArray();
    }
    void roundTripsTheTestEncoder()
    {
        QFETCH(QByteArray, raw);
        // compress is the test-side encoder; expanding its output must give back exactly the
        // original bytes, including the empty input.
        const AcsExpanded result = AcsCompression::expand(AcsTestWriter::compress(raw), raw.size());
        QCOMPARE(result.problem, QString());
        QCOMPARE(result.bytes, raw);
    }
};

// Runs the tests under a QCoreApplication, with no GUI needed.
QTEST_GUILESS_MAIN(TestAcsCompression)
#include "tst_acscompression.moc"
