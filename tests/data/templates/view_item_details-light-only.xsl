<?xml version="1.0" encoding="UTF-8"?>
<!-- Details view: the full page, with the front cover beside the book's facts. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:include href="vb_common.xsl"/>
  <xsl:output method="html" encoding="UTF-8" indent="no"/>
  <xsl:param name="pageheight" select="600"/>
  <xsl:param name="pagewidth" select="800"/>

  <!-- The cover takes about a third of a narrow panel and never more than 260 pixels. -->
  <xsl:variable name="coverwidth">
    <xsl:variable name="w" select="round(number($pagewidth) * 0.3)"/>
    <xsl:choose>
      <xsl:when test="not($w &gt; 0)">200</xsl:when>
      <xsl:when test="$w &gt; 260">260</xsl:when>
      <xsl:when test="$w &lt; 90">90</xsl:when>
      <xsl:otherwise><xsl:value-of select="$w"/></xsl:otherwise>
    </xsl:choose>
  </xsl:variable>

  <xsl:template match="/">
    <html>
      <head>
        <meta http-equiv="Content-Type" content="text/html; charset=UTF-8"/>
        <title><xsl:call-template name="fulltitle"><xsl:with-param name="section" select="bookinfo/booklist/book[1]/mainsection"/></xsl:call-template></title>
        <style type="text/css">
          body { font-family: "DejaVu Sans", Verdana, Arial, sans-serif; font-size: 10pt; color: #2b2b2b; background-color: #ffffff; margin: 6px; }
          a { color: #7a3b12; text-decoration: none; }
          h1 { font-family: "DejaVu Serif", Georgia, "Times New Roman", serif; font-size: 18pt; font-weight: bold; color: #3a2414; margin: 0px; }
          .subtitle { font-family: "DejaVu Serif", Georgia, serif; font-size: 12pt; font-style: italic; color: #6b5443; }
          .byline { font-size: 11pt; color: #3a2414; margin-top: 4px; }
          .band { background-color: #f4ede1; }
          .label { color: #8a7560; font-size: 9pt; white-space: nowrap; padding-right: 10px; vertical-align: top; }
          .value { vertical-align: top; }
          .heading { margin-top: 12px; margin-bottom: 3px; }
          .section { font-family: "DejaVu Serif", Georgia, serif; font-size: 11pt; font-weight: bold; color: #7a3b12; padding-bottom: 2px; border-bottom: 1px solid #d9c9b0; border-bottom-style: solid; border-bottom-width: 1px; border-bottom-color: #d9c9b0; }
          .text { margin-top: 2px; margin-bottom: 6px; }
          .stars { color: #c08a1e; }
          .dim { color: #9a8a7a; font-size: 9pt; }
          .nocover { background-color: #efe6d6; color: #8a7560; font-size: 9pt; }
          .badge { background-color: #7a3b12; color: #ffffff; font-size: 8pt; font-weight: bold; }
          .loan { background-color: #fff1e0; color: #7a3b12; }
          .contents td { padding-top: 2px; padding-bottom: 2px; border-bottom: 1px solid #eee4d4; }
        </style>
      </head>
      <body>
        <xsl:apply-templates select="bookinfo/booklist/book[1]"/>
      </body>
    </html>
  </xsl:template>

  <xsl:template match="book">
    <xsl:variable name="main" select="mainsection"/>
    <table width="100%" cellspacing="0" cellpadding="8" class="band">
      <tr>
        <td valign="top">
          <h1><xsl:call-template name="fulltitle"><xsl:with-param name="section" select="$main"/></xsl:call-template></h1>
          <xsl:if test="$main/subtitle!=''"><div class="subtitle"><xsl:value-of select="$main/subtitle"/></div></xsl:if>
          <xsl:if test="$main/credits/credit[role='Author']">
            <div class="byline">by <xsl:call-template name="people">
              <xsl:with-param name="credits" select="$main/credits/credit[role='Author']"/></xsl:call-template></div>
          </xsl:if>
          <xsl:if test="$main/series">
            <div class="dim"><xsl:call-template name="lookup"><xsl:with-param name="item" select="$main/series"/></xsl:call-template>
              <xsl:if test="issuenr!=''"><xsl:text> #</xsl:text><xsl:value-of select="issuenr"/></xsl:if>
              <xsl:if test="volume"><xsl:text>, vol. </xsl:text><xsl:value-of select="volume/displayname"/></xsl:if></div>
          </xsl:if>
        </td>
        <td valign="top" align="right" width="90">
          <xsl:if test="rare='Yes'"><span class="badge">&#160;RARE&#160;</span><br/></xsl:if>
          <xsl:if test="firstedition='Yes'"><span class="badge">&#160;1ST ED.&#160;</span><br/></xsl:if>
          <xsl:if test="incollection='No'"><span class="dim">not in collection</span></xsl:if>
        </td>
      </tr>
    </table>

    <xsl:if test="loan">
      <table width="100%" cellspacing="0" cellpadding="5" class="loan">
        <tr><td>Lent to <b><xsl:value-of select="loan/loanedto/displayname"/></b>
          <xsl:if test="loan/loandate/date!=''"> on <xsl:value-of select="loan/loandate/date"/></xsl:if>
          <xsl:if test="loan/duedate/date!=''">, due <xsl:value-of select="loan/duedate/date"/></xsl:if>
          <xsl:if test="loan/overdue='True'"> &#8212; <b>overdue</b></xsl:if></td></tr>
      </table>
    </xsl:if>

    <table width="100%" cellspacing="0" cellpadding="8">
      <tr>
        <td valign="top" width="{$coverwidth + 16}">
          <xsl:choose>
            <xsl:when test="coverfront!=''">
              <xsl:variable name="src"><xsl:call-template name="fileurl"><xsl:with-param name="path" select="coverfront"/></xsl:call-template></xsl:variable>
              <a href="{$src}" class="cover"><img src="{$src}" width="{$coverwidth}" alt="Front cover" border="0"/></a>
            </xsl:when>
            <xsl:otherwise>
              <table width="{$coverwidth}" cellpadding="30" cellspacing="0" class="nocover"><tr><td align="center">no cover</td></tr></table>
            </xsl:otherwise>
          </xsl:choose>
          <xsl:if test="coverback!=''">
            <xsl:variable name="back"><xsl:call-template name="fileurl"><xsl:with-param name="path" select="coverback"/></xsl:call-template></xsl:variable>
            <br/><a href="{$back}" class="cover"><img src="{$back}" width="{round($coverwidth div 2)}" alt="Back cover" border="0"/></a>
          </xsl:if>
        </td>
        <td valign="top">
          <table cellspacing="0" cellpadding="2">
            <xsl:call-template name="othercredits"><xsl:with-param name="credits" select="$main/credits/credit"/></xsl:call-template>
            <xsl:if test="publisher">
              <tr><td class="label"><xsl:call-template name="label"><xsl:with-param name="name" select="'Publisher'"/></xsl:call-template></td>
                <td class="value"><xsl:call-template name="lookup"><xsl:with-param name="item" select="publisher"/></xsl:call-template>
                  <xsl:if test="country"><span class="dim"> (<xsl:value-of select="country/displayname"/>)</span></xsl:if></td></tr>
            </xsl:if>
            <xsl:call-template name="frow"><xsl:with-param name="name" select="'Publication Date'"/><xsl:with-param name="value" select="publicationdate/date"/></xsl:call-template>
            <xsl:call-template name="frow"><xsl:with-param name="name" select="'Edition'"/><xsl:with-param name="value" select="edition/displayname"/></xsl:call-template>
            <xsl:if test="printing!='0' and printing!=''">
              <xsl:call-template name="frow"><xsl:with-param name="name" select="'Printing'"/><xsl:with-param name="value" select="printing"/></xsl:call-template>
            </xsl:if>
            <xsl:call-template name="frow"><xsl:with-param name="name" select="'Format'"/><xsl:with-param name="value" select="format/displayname"/></xsl:call-template>
            <xsl:call-template name="frow"><xsl:with-param name="name" select="'Nr of Pages'"/><xsl:with-param name="value" select="$main/pagecount"/></xsl:call-template>
            <xsl:call-template name="frow"><xsl:with-param name="name" select="'Language'"/><xsl:with-param name="value" select="language/displayname"/></xsl:call-template>
            <xsl:call-template name="frow"><xsl:with-param name="name" select="'ISBN'"/><xsl:with-param name="value" select="isbn"/></xsl:call-template>
            <xsl:if test="genres/genre">
              <tr><td class="label"><xsl:call-template name="label"><xsl:with-param name="name" select="'Genre'"/></xsl:call-template></td>
                <td class="value"><xsl:call-template name="list"><xsl:with-param name="items" select="genres/genre"/></xsl:call-template></td></tr>
            </xsl:if>
            <xsl:if test="$main/myrating!=''">
              <tr><td class="label"><xsl:call-template name="label"><xsl:with-param name="name" select="'Rating'"/></xsl:call-template></td>
                <td class="value"><xsl:call-template name="rating"><xsl:with-param name="value" select="$main/myrating"/></xsl:call-template></td></tr>
            </xsl:if>
            <xsl:call-template name="frow"><xsl:with-param name="name" select="'Condition'"/><xsl:with-param name="value" select="condition/displayname"/></xsl:call-template>
            <xsl:call-template name="frow"><xsl:with-param name="name" select="'Location'"/><xsl:with-param name="value" select="location/displayname"/></xsl:call-template>
            <xsl:if test="readit='Yes'">
              <tr><td class="label"><xsl:call-template name="label"><xsl:with-param name="name" select="'Read It'"/></xsl:call-template></td>
                <td class="value">Yes<xsl:if test="readingdate/date!=''"><span class="dim">, <xsl:value-of select="readingdate/date"/></span></xsl:if></td></tr>
            </xsl:if>
            <xsl:call-template name="frow"><xsl:with-param name="name" select="'Purchase Date'"/><xsl:with-param name="value" select="purchasedate/date"/></xsl:call-template>
            <xsl:call-template name="frow"><xsl:with-param name="name" select="'Purchase Price'"/><xsl:with-param name="value" select="purchaseprice"/></xsl:call-template>
            <xsl:call-template name="frow"><xsl:with-param name="name" select="'Current Value'"/><xsl:with-param name="value" select="currentprice"/></xsl:call-template>
            <xsl:call-template name="frow"><xsl:with-param name="name" select="'Store'"/><xsl:with-param name="value" select="store/displayname"/></xsl:call-template>
            <xsl:call-template name="frow"><xsl:with-param name="name" select="'Dewey'"/><xsl:with-param name="value" select="dewey"/></xsl:call-template>
            <xsl:call-template name="frow"><xsl:with-param name="name" select="'LoC Classification'"/><xsl:with-param name="value" select="lccn"/></xsl:call-template>
            <xsl:if test="url!=''">
              <tr><td class="label"><xsl:call-template name="label"><xsl:with-param name="name" select="'URL'"/></xsl:call-template></td>
                <td class="value"><xsl:call-template name="link"><xsl:with-param name="url" select="url"/><xsl:with-param name="text" select="url"/></xsl:call-template></td></tr>
            </xsl:if>
          </table>
        </td>
      </tr>
    </table>

    <xsl:if test="$main/plot!=''">
      <table width="100%" cellspacing="0" cellpadding="0" class="heading"><tr><td class="section"><xsl:call-template name="label"><xsl:with-param name="name" select="'Plot'"/></xsl:call-template></td></tr></table>
      <div class="text"><xsl:value-of select="$main/plot"/></div>
    </xsl:if>
    <xsl:if test="$main/characters/character">
      <table width="100%" cellspacing="0" cellpadding="0" class="heading"><tr><td class="section"><xsl:call-template name="label"><xsl:with-param name="name" select="'Character'"/></xsl:call-template>s</td></tr></table>
      <div class="text"><xsl:call-template name="list"><xsl:with-param name="items" select="$main/characters/character"/></xsl:call-template></div>
    </xsl:if>
    <xsl:if test="sections/section">
      <table width="100%" cellspacing="0" cellpadding="0" class="heading"><tr><td class="section">Contents</td></tr></table>
      <table width="100%" cellspacing="0" cellpadding="2" class="contents">
        <xsl:for-each select="sections/section">
          <tr>
            <td class="value"><b><xsl:call-template name="fulltitle"/></b>
              <xsl:if test="subtitle!=''"><span class="dim"> &#8212; <xsl:value-of select="subtitle"/></span></xsl:if></td>
            <td class="value"><xsl:call-template name="people"><xsl:with-param name="credits" select="credits/credit[role='Author']"/></xsl:call-template></td>
            <td class="dim" align="right"><xsl:if test="startpage!=''">p. <xsl:value-of select="startpage"/></xsl:if></td>
          </tr>
        </xsl:for-each>
      </table>
    </xsl:if>
    <xsl:if test="$main/original/origtitle!=''">
      <table width="100%" cellspacing="0" cellpadding="0" class="heading"><tr><td class="section">Original</td></tr></table>
      <div class="text"><i><xsl:value-of select="$main/original/origtitle"/></i>
        <xsl:if test="$main/original/origsubtitle!=''">: <xsl:value-of select="$main/original/origsubtitle"/></xsl:if>
        <xsl:if test="$main/original/origpublisher"><span class="dim">, <xsl:value-of select="$main/original/origpublisher/displayname"/></span></xsl:if>
        <xsl:if test="$main/original/origpublicationdate/date!=''"><span class="dim">, <xsl:value-of select="$main/original/origpublicationdate/date"/></span></xsl:if>
        <xsl:if test="$main/original/origlanguage"><span class="dim"> (<xsl:value-of select="$main/original/origlanguage/displayname"/>)</span></xsl:if></div>
    </xsl:if>
    <xsl:if test="dedication!=''">
      <table width="100%" cellspacing="0" cellpadding="0" class="heading"><tr><td class="section"><xsl:call-template name="label"><xsl:with-param name="name" select="'Dedication'"/></xsl:call-template></td></tr></table>
      <div class="text"><i><xsl:value-of select="dedication"/></i></div>
    </xsl:if>
    <xsl:if test="$main/notes!=''">
      <table width="100%" cellspacing="0" cellpadding="0" class="heading"><tr><td class="section"><xsl:call-template name="label"><xsl:with-param name="name" select="'Notes'"/></xsl:call-template></td></tr></table>
      <div class="text"><xsl:value-of select="$main/notes"/></div>
    </xsl:if>
    <xsl:if test="extras/extra">
      <table width="100%" cellspacing="0" cellpadding="0" class="heading"><tr><td class="section"><xsl:call-template name="label"><xsl:with-param name="name" select="'Extras'"/></xsl:call-template></td></tr></table>
      <div class="text"><xsl:call-template name="list"><xsl:with-param name="items" select="extras/extra"/></xsl:call-template></div>
    </xsl:if>
  </xsl:template>
</xsl:stylesheet>
