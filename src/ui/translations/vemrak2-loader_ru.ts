<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>TForm1</name>
    <message>
        <source>the Erase button</source>
        <translation>кнопкой Erase</translation>
    </message>
    <message>
        <source>Communication reset</source>
        <translation>Связь сброшена</translation>
    </message>
    <message>
        <source>Reset Comm failed: the loader did not answer</source>
        <translation>Сброс связи не выполнен: загрузчик не ответил</translation>
    </message>
    <message>
        <source>Erased</source>
        <translation>Память стёрта</translation>
    </message>
    <message>
        <source>Erase failed: the loader did not answer</source>
        <translation>Стирание не выполнено: загрузчик не ответил</translation>
    </message>
    <message numerus="yes">
        <source>%n file(s) of %1 would not load as meant; nothing has been sent to the instrument.</source>
        <translation>
            <numerusform>%n файл из %1 не загрузится так, как задумано; в прибор ничего не отправлено.</numerusform>
            <numerusform>%n файла из %1 не загрузятся так, как задумано; в прибор ничего не отправлено.</numerusform>
            <numerusform>%n файлов из %1 не загрузятся так, как задумано; в прибор ничего не отправлено.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>... and %n more in %1 ('vemrak2 check' lists them all)</source>
        <translation>
            <numerusform>... и ещё %n в %1 (все перечисляет 'vemrak2 check')</numerusform>
            <numerusform>... и ещё %n в %1 (все перечисляет 'vemrak2 check')</numerusform>
            <numerusform>... и ещё %n в %1 (все перечисляет 'vemrak2 check')</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Nothing loaded: %n file(s) would not load as meant</source>
        <translation>
            <numerusform>Ничего не загружено: %n файл не загрузится так, как задумано</numerusform>
            <numerusform>Ничего не загружено: %n файла не загрузятся так, как задумано</numerusform>
            <numerusform>Ничего не загружено: %n файлов не загрузятся так, как задумано</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Loaded and verified %n file(s): %1 — %2</source>
        <translation>
            <numerusform>Загружен и проверен %n файл: %1 — %2</numerusform>
            <numerusform>Загружены и проверены %n файла: %1 — %2</numerusform>
            <numerusform>Загружены и проверены %n файлов: %1 — %2</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source> (%n warning(s): 'vemrak2 check')</source>
        <translation>
            <numerusform> (%n предупреждение: 'vemrak2 check')</numerusform>
            <numerusform> (%n предупреждения: 'vemrak2 check')</numerusform>
            <numerusform> (%n предупреждений: 'vemrak2 check')</numerusform>
        </translation>
    </message>
    <message>
        <source>Load failed: the instrument could not be opened</source>
        <translation>Загрузка не выполнена: прибор не удалось открыть</translation>
    </message>
    <message>
        <source>Load failed at page %1 of %2: %3</source>
        <translation>Загрузка прервана на странице %1 из %2: %3</translation>
    </message>
    <message>
        <source>Load failed: %1</source>
        <translation>Загрузка не выполнена: %1</translation>
    </message>
    <message>
        <source>No loader answers — run 'vemrak2 doctor'</source>
        <translation>Загрузчик не отвечает — запустите 'vemrak2 doctor'</translation>
    </message>
</context>
<context>
    <name>Dialogs</name>
    <message>
        <source>Load Files</source>
        <translation>Загрузка файлов</translation>
    </message>
    <message>
        <source>Load anyway</source>
        <translation>Загрузить всё равно</translation>
    </message>
</context>
<context>
    <name>Application</name>
    <message>
        <source>Simulated instrument: its memory is kept in %1</source>
        <translation>Имитация прибора: его память хранится в %1</translation>
    </message>
    <message>
        <source>Simulated instrument: its memory is not kept</source>
        <translation>Имитация прибора: его память не сохраняется</translation>
    </message>
</context>
</TS>
