<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>Sample</name>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>个文件</source>
        <translation> </translation>
    </message>
    <message>
        <source>新的</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n 个</source>
        <translation>
            <numerusform>%n item</numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
</context>
</TS>
