<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>TForm1</name>
    <message numerus="yes">
        <source>%n file(s) of %1 would not load as meant; nothing has been sent to the instrument.</source>
        <translation>
            <numerusform>%n file of %1 would not load as meant; nothing has been sent to the instrument.</numerusform>
            <numerusform>%n files of %1 would not load as meant; nothing has been sent to the instrument.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>... and %n more in %1 ('vemrak2 check' lists them all)</source>
        <translation>
            <numerusform>... and %n more in %1 ('vemrak2 check' lists them all)</numerusform>
            <numerusform>... and %n more in %1 ('vemrak2 check' lists them all)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Nothing loaded: %n file(s) would not load as meant</source>
        <translation>
            <numerusform>Nothing loaded: %n file would not load as meant</numerusform>
            <numerusform>Nothing loaded: %n files would not load as meant</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Loaded and verified %n file(s): %1 — %2</source>
        <translation>
            <numerusform>Loaded and verified %n file: %1 — %2</numerusform>
            <numerusform>Loaded and verified %n files: %1 — %2</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source> (%n warning(s): 'vemrak2 check')</source>
        <translation>
            <numerusform> (%n warning: 'vemrak2 check')</numerusform>
            <numerusform> (%n warnings: 'vemrak2 check')</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Dialogs</name>
</context>
<context>
    <name>Application</name>
</context>
</TS>
